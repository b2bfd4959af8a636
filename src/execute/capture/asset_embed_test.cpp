/*
 * Checks which fill URLs mapAssets rewrites and how mediaType chooses a type. The first test
 * records each URL handed to the mapping function and then reads the same node again, which proves
 * both the order of the walk and the change in place. The second runs a table of paths and first
 * bytes through mediaType. No files are read.
 */
#include "execute/capture/asset_embed.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "doc/doc_testing.h"

namespace vantle::execute {
namespace {

TEST(MapAssets, RewritesRelativeURLsInFillsOverridesAndChildren) {
  json::Value node = doc::testing::JSON(R"({"id": "r", "type": "ref",
    "fill": {"type": "image", "url": "./assets/a.png"},
    "fills": [[{"type": "image", "url": "./assets/b.png"}], {"type": "image", "url": "data:image/png;base64,AA=="}],
    "descendants": {"c1": {"fill": {"type": "image", "url": "./assets/c.png"}}},
    "children": [{"id": "k", "type": "rectangle", "fill": {"type": "image", "url": "https://x.test/d.png"},
                  "fills": [{"type": "image", "url": "./assets/e.png"}, {"type": "image", "url": "assets/f.png"}]}]})");
  std::vector<std::string> seen;
  mapAssets(node, [&](std::string_view url) {
    seen.emplace_back(url);
    return "mapped:" + std::string(url);
  });
  // The order is fill, fills, overrides, then children. The data and https URLs and
  // "assets/f.png", which lacks the leading "./", never reach the function.
  EXPECT_EQ(seen, (std::vector<std::string>{"./assets/a.png", "./assets/b.png", "./assets/c.png",
                                            "./assets/e.png"}));
  EXPECT_EQ(doc::testing::Text(node.Get("descendants")),
            R"({"c1":{"fill":{"type":"image","url":"mapped:./assets/c.png"}}})");
  EXPECT_EQ(node.Get("children").At(0).Get("fill").Get("url").AsString(), "https://x.test/d.png");
  EXPECT_EQ(node.Get("children").At(0).Get("fills").At(1).Get("url").AsString(), "assets/f.png");
}

TEST(MediaType, ByExtensionElseSniffed) {
  struct row {
    std::string path, data, want;
  };
  // The content "x" matches no signature, so the first rows can pass only by extension. Texts with
  // zero bytes are built with their length, since the plain constructor would stop at the first
  // zero.
  for (const row& c : std::vector<row>{
           {"/a/b.PNG", "x", "image/png"},
           {"/a/b.jpg", "x", "image/jpeg"},
           {"/a/b.JPEG", "x", "image/jpeg"},
           {"/a/b.svg", "x", "image/svg+xml"},
           {"/a/b.webp", "x", "image/webp"},
           {"/a.d/noext", std::string("\x89PNG\r\n\x1a\n", 8), "image/png"},
           {"/a/b.unknown", "\xFF\xD8\xFF\xE0", "image/jpeg"},
           {"/a/b", "GIF89a...", "image/gif"},
           {"/a/b", std::string("RIFF\x10\0\0\0WEBPVP8 ", 16), "image/webp"},
           {"/a/b", std::string("\x00\x01\x02", 3), "application/octet-stream"},
           {"/a/b", "hello", "text/plain; charset=utf-8"},
       }) {
    EXPECT_EQ(mediaType(c.path, c.data), c.want) << c.path;
  }
}

}  // namespace
}  // namespace vantle::execute
