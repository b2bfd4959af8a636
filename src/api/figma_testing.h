// Test-only Figma inputs for the import route: .fig archives, bare canvases and clipboard HTML
// holding frames on named pages, some filled with images, built with the Figma test encoder.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "base/base64.h"
#include "figma/figma_testing.h"

namespace vantle::api::testing {

// One frame on a page: its name, place and size, and optionally the hash (lower-case
// hexadecimal, an even number of digits) of the image that fills it.
struct FigFrame {
  std::string name;
  double x = 0, y = 0, w = 100, h = 100;
  std::string image = {};
};

struct FigPage {
  std::string name;
  std::vector<FigFrame> frames = {};
};

// The header of a PNG of w by h: all that the upload's content check reads.
inline std::string TinyPNG(uint32_t w, uint32_t h) {
  std::string out("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16);
  for (uint32_t v : {w, h}) {
    for (int s = 24; s >= 0; s -= 8) out += static_cast<char>((v >> s) & 0xFF);
  }
  out += std::string("\x08\x06\0\0\0" "\0\0\0\0", 9);
  return out;
}

// The canvas container (kiwi schema and message) of these pages.
inline std::string FigCanvas(const std::vector<FigPage>& pages) {
  using figma::testing::Tree;
  auto guid = [](int local) { return Tree::Map({{"sessionID", 1}, {"localID", local}}); };
  auto under = [&](int parent, std::string position) {
    return Tree::Map({{"guid", guid(parent)}, {"position", std::move(position)}});
  };
  Tree::ListT changes = {Tree::Map({{"guid", guid(0)}, {"type", "DOCUMENT"}})};
  int next = 1;
  for (size_t p = 0; p < pages.size(); p++) {
    const int page = next++;
    changes.push_back(Tree::Map({{"guid", guid(page)},
                                 {"parentIndex", under(0, std::string(1, static_cast<char>('a' + p)))},
                                 {"type", "CANVAS"},
                                 {"name", pages[p].name}}));
    for (size_t i = 0; i < pages[p].frames.size(); i++) {
      const FigFrame& f = pages[p].frames[i];
      Tree::MapT m = {{"guid", guid(next++)},
                      {"parentIndex", under(page, "a" + std::string(i, 'a'))},
                      {"type", "FRAME"},
                      {"name", f.name},
                      {"size", Tree::Map({{"x", f.w}, {"y", f.h}})},
                      {"transform", Tree::Map({{"m00", 1}, {"m01", 0}, {"m02", f.x}, {"m10", 0}, {"m11", 1}, {"m12", f.y}})}};
      if (!f.image.empty()) {
        std::string raw;
        for (size_t k = 0; k + 1 < f.image.size(); k += 2) {
          raw += static_cast<char>(std::stoi(f.image.substr(k, 2), nullptr, 16));
        }
        m.push_back({"fillPaints", Tree::List({Tree::Map({{"type", "IMAGE"},
                                                          {"visible", true},
                                                          {"image", Tree::Map({{"hash", figma::testing::Blob{raw}}})}})})});
      }
      changes.push_back(Tree::Map(std::move(m)));
    }
  }
  return figma::testing::CanvasOf(figma::testing::FigmaLikeSchema(),
                                  Tree::Map({{"type", "NODE_CHANGES"}, {"nodeChanges", Tree::List(std::move(changes))}}));
}

// A .fig archive of these pages with the image files by hash.
inline std::string FigArchive(const std::vector<FigPage>& pages,
                              const std::map<std::string, std::string>& images = {}) {
  std::vector<figma::testing::ZipEntry> entries = {
      figma::testing::StoredEntry("meta.json", R"({"file_name":"Test file"})"),
      figma::testing::DeflatedEntry("canvas.fig", FigCanvas(pages))};
  for (const auto& [hash, bytes] : images) entries.push_back(figma::testing::StoredEntry("images/" + hash, bytes));
  return figma::testing::Zip(entries);
}

// The HTML that copying a selection in Figma puts on the clipboard.
inline std::string FigClipboard(const std::vector<FigPage>& pages) {
  return "<meta charset=\"utf-8\"><div><span data-metadata=\"<!--(figmeta)eyJmaWxlS2V5IjoiYWJjIn0K(/figmeta)-->\">"
         "</span><span data-buffer=\"<!--(figma)" +
         base::EncodeBase64(FigCanvas(pages)) + "(/figma)-->\"></span></div>";
}

}  // namespace vantle::api::testing
