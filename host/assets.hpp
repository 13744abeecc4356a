// The embedded front end: every file of the front end's build, Brotli-compressed into the binary
// at build time (host/embed_assets.py), found by its request path in the host's lookup order and
// decompressed on request.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tolmek {

struct EmbeddedAsset {
  const char* path;              // begins with "/", for example "/assets/index-1a2b.js"
  const unsigned char* brotli;   // the compressed bytes
  std::size_t brotli_size;
  std::size_t size;              // the size after decompression
};

// The assets of this binary (generated table).
extern const EmbeddedAsset kEmbeddedAssets[];
extern const std::size_t kEmbeddedAssetCount;

// A set of assets to look paths up in; the host uses `embedded_assets()`, tests their own tables.
using AssetTable = std::span<const EmbeddedAsset>;
AssetTable embedded_assets();

// Finds the asset for a request path (already percent-decoded, without query or fragment): the
// path itself, the path with ".html" appended, the path's "index.html", and then "index.html"
// itself; a trailing "/" is dropped first. A path whose last segment has a file extension
// ("/fonts/x.woff") falls back to nothing, so a missing file is answered "not found" and never
// with the start page.
const EmbeddedAsset* find_asset(AssetTable table, std::string_view request_path);

// The asset's bytes, or nothing when its compressed data is damaged.
std::optional<std::string> decompress_asset(const EmbeddedAsset& asset);

// The media type to send for a path, by its extension ("application/octet-stream" when unknown).
std::string_view media_type_for(std::string_view path);

}  // namespace tolmek
