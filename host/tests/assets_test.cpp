// The embedded front end: the lookup order, the media types, and that every file of out/ comes
// back byte for byte from the binary.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "host/assets.hpp"

namespace fs = std::filesystem;
using namespace tolmek;

namespace {

const unsigned char kNoBytes[1] = {0};

EmbeddedAsset fake(const char* path) { return EmbeddedAsset{path, kNoBytes, 0, 0}; }

std::string read_file(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

}  // namespace

TEST(EmbeddedAssets, LookupOrderFallsBackToIndexExceptForMissingFiles) {
  const EmbeddedAsset table[] = {fake("/index.html"), fake("/belege.html"), fake("/belege/index.html"),
                                 fake("/rechnungsvardon/index.html"), fake("/assets/app-1a2b.js"),
                                 fake("/fonts/inter/inter-latin-400-normal.woff"), fake("/tolmek-logo.png")};
  struct Case {
    const char* request;
    const char* expected;  // nullptr: not found
  };
  const Case cases[] = {
      {"/", "/index.html"},
      {"", "/index.html"},
      {"/belege", "/belege.html"},  // the path with ".html" before the path's index.html
      {"/belege/", "/belege.html"},  // a trailing "/" is dropped first
      {"/rechnungsvardon", "/rechnungsvardon/index.html"},
      {"/rechnungsvardon//", "/rechnungsvardon/index.html"},
      {"/assets/app-1a2b.js", "/assets/app-1a2b.js"},
      {"/fonts/inter/inter-latin-400-normal.woff", "/fonts/inter/inter-latin-400-normal.woff"},
      {"/index", "/index.html"},
      {"/konto", "/index.html"},  // a page of the client-side router
      {"/rechnungsvardon/zahlungen", "/index.html"},
      {"/v1.2/tief", "/index.html"},  // a dot in a folder does not make a file
      {"/.versteckt", "/index.html"},
      {"/fonts/inter/inter-latin-700-normal.woff", nullptr},  // a missing file stays missing
      {"/color/sRGB2014.icc", nullptr},
      {"/tolmek-mark.png", nullptr},
  };
  for (const Case& c : cases) {
    const EmbeddedAsset* found = find_asset(table, c.request);
    if (c.expected == nullptr) {
      EXPECT_EQ(found, nullptr) << c.request;
    } else {
      ASSERT_NE(found, nullptr) << c.request;
      EXPECT_STREQ(found->path, c.expected) << c.request;
    }
  }
}

TEST(EmbeddedAssets, EveryFileOfTheFrontEndBuildComesBackByteForByte) {
  const fs::path out = TOLMEK_FRONTEND_OUT;
  std::set<std::string> on_disk;
  for (const auto& entry : fs::recursive_directory_iterator(out)) {
    if (entry.is_regular_file()) on_disk.insert("/" + fs::relative(entry.path(), out).generic_string());
  }
  std::set<std::string> embedded;
  for (const EmbeddedAsset& asset : embedded_assets()) {
    embedded.insert(asset.path);
    std::optional<std::string> bytes = decompress_asset(asset);
    ASSERT_TRUE(bytes.has_value()) << asset.path;
    EXPECT_EQ(*bytes, read_file(out / std::string(asset.path).substr(1))) << asset.path;
  }
  EXPECT_EQ(embedded, on_disk);
  EXPECT_TRUE(embedded.contains("/index.html"));
}

TEST(EmbeddedAssets, DamagedDataIsReportedNotServed) {
  const unsigned char garbage[] = {0xff, 0x00, 0x13, 0x37, 0x42};
  EXPECT_FALSE(decompress_asset(EmbeddedAsset{"/x.js", garbage, sizeof garbage, 100}).has_value());
  // Intact data of another length than recorded is damaged too.
  const EmbeddedAsset& index = *find_asset(embedded_assets(), "/");
  EmbeddedAsset shorter = index;
  shorter.size -= 1;
  EXPECT_FALSE(decompress_asset(shorter).has_value());
}

TEST(EmbeddedAssets, MediaTypes) {
  const std::pair<const char*, const char*> cases[] = {
      {"/index.html", "text/html; charset=utf-8"},
      {"/assets/app.js", "text/javascript; charset=utf-8"},
      {"/assets/worker.mjs", "text/javascript; charset=utf-8"},
      {"/assets/app.css", "text/css; charset=utf-8"},
      {"/assets/tesseract-core.wasm", "application/wasm"},
      {"/assets/CORE.WASM", "application/wasm"},
      {"/fonts/inter/inter-latin-400-normal.woff", "font/woff"},
      {"/color/sRGB2014.icc", "application/vnd.iccprofile"},
      {"/tolmek-logo.png", "image/png"},
      {"/logo.svg", "image/svg+xml"},
      {"/deu.traineddata", "application/octet-stream"},
      {"/README", "application/octet-stream"},
  };
  for (const auto& [path, type] : cases) EXPECT_EQ(media_type_for(path), type) << path;
}
