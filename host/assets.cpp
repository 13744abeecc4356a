// Lookup, decompression and media types of the embedded front-end files.
#include "host/assets.hpp"

#include <brotli/decode.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <utility>

namespace tolmek {

AssetTable embedded_assets() { return {kEmbeddedAssets, kEmbeddedAssetCount}; }

namespace {

// Compares the full path, case included. The result points into the table's own storage, so it is
// valid as long as that storage is.
const EmbeddedAsset* find_exact(AssetTable table, std::string_view path) {
  for (const EmbeddedAsset& asset : table) {
    if (path == asset.path) return &asset;
  }
  return nullptr;
}

// "x.woff", "sRGB2014.icc": a dot that is neither the segment's first nor its last character.
bool last_segment_has_extension(std::string_view path) {
  // Without a slash `rfind` gives npos, and npos + 1 wraps to 0, so the whole path is the segment.
  std::string_view segment = path.substr(path.rfind('/') + 1);
  std::size_t dot = segment.rfind('.');
  return dot != std::string_view::npos && dot != 0 && dot + 1 < segment.size();
}

}  // namespace

// For "/about" this tries "/about", "/about.html", "/about/index.html" and at last "/index.html",
// so an unknown page path gets the start page. Null means a missing file with an extension, or a
// table without a start page.
const EmbeddedAsset* find_asset(AssetTable table, std::string_view request_path) {
  std::string path(request_path);
  // The table is searched with one leading slash and no trailing one: "docs/" becomes "/docs", and
  // an empty path becomes "/".
  if (path.empty() || path.front() != '/') path.insert(path.begin(), '/');
  while (path.size() > 1 && path.back() == '/') path.pop_back();

  if (path != "/") {
    if (const EmbeddedAsset* asset = find_exact(table, path)) return asset;
    if (const EmbeddedAsset* asset = find_exact(table, path + ".html")) return asset;
    if (const EmbeddedAsset* asset = find_exact(table, path + "/index.html")) return asset;
    // A missing "/x.js" must end here, or the caller would get the HTML start page in place of a
    // script.
    if (last_segment_has_extension(path)) return nullptr;
  }
  return find_exact(table, "/index.html");
}

std::optional<std::string> decompress_asset(const EmbeddedAsset& asset) {
  std::string bytes(asset.size, '\0');
  // `decoded` goes in as the room available and comes back as the bytes written. Longer output
  // makes the decoder fail, and shorter output is caught by the comparison with `asset.size`.
  std::size_t decoded = bytes.size();
  BrotliDecoderResult result =
      BrotliDecoderDecompress(asset.brotli_size, asset.brotli, &decoded, reinterpret_cast<uint8_t*>(bytes.data()));
  if (result != BROTLI_DECODER_RESULT_SUCCESS || decoded != asset.size) return std::nullopt;
  return bytes;
}

std::string_view media_type_for(std::string_view path) {
  // The array size has to change with the list. A size too large would leave empty pairs at the
  // end, and a name ending in a dot would match one and get an empty type.
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 26> types{{
      {"html", "text/html; charset=utf-8"},
      {"htm", "text/html; charset=utf-8"},
      {"js", "text/javascript; charset=utf-8"},
      {"mjs", "text/javascript; charset=utf-8"},
      {"css", "text/css; charset=utf-8"},
      {"json", "application/json"},
      {"map", "application/json"},
      {"txt", "text/plain; charset=utf-8"},
      {"xml", "application/xml"},
      {"wasm", "application/wasm"},
      {"png", "image/png"},
      {"jpg", "image/jpeg"},
      {"jpeg", "image/jpeg"},
      {"gif", "image/gif"},
      {"webp", "image/webp"},
      {"svg", "image/svg+xml"},
      {"ico", "image/x-icon"},
      {"heic", "image/heic"},
      {"woff", "font/woff"},
      {"woff2", "font/woff2"},
      {"ttf", "font/ttf"},
      {"otf", "font/otf"},
      {"icc", "application/vnd.iccprofile"},
      {"pdf", "application/pdf"},
      {"gz", "application/gzip"},
      {"csv", "text/csv; charset=utf-8"},
  }};
  std::string_view name = path.substr(path.rfind('/') + 1);
  // Only the part after the last dot counts, so "a.tar.gz" is looked up as "gz".
  std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return "application/octet-stream";
  std::string extension(name.substr(dot + 1));
  // The parameter is an unsigned char because `std::tolower` is undefined for negative values,
  // which a plain char can hold for non-ASCII bytes.
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  for (const auto& [known, type] : types) {
    if (extension == known) return type;
  }
  return "application/octet-stream";
}

}  // namespace tolmek
