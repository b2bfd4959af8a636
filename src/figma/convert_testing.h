// Test-only helpers for the conversion tests: node changes built as Trees, a document with
// one page around them, and the compact JSON text of converted nodes.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "figma/convert.h"
#include "figma/figma_testing.h"
#include "json/write.h"

namespace vantle::figma::testing {

inline Tree Guid(int local) { return Tree::Map({{"sessionID", 1}, {"localID", local}}); }

// A node change with guid 1:guid under 1:parent at this position, of this type, with more
// members.
inline Tree Change(int guid, int parent, std::string type, Tree::MapT extra = {}, std::string position = "") {
  Tree::MapT m = {{"guid", Guid(guid)},
                  {"parentIndex", Tree::Map({{"guid", Guid(parent)}, {"position", std::move(position)}})},
                  {"type", std::move(type)}};
  for (auto& member : extra) m.push_back(std::move(member));
  return Tree::Map(std::move(m));
}

// The guid of the page that Paged puts around its nodes.
inline constexpr int kPage = 1;

// A document (guid 0) with one canvas (guid kPage) named "Page".
inline FileBuilder& Paged(FileBuilder& f) {
  f.Add(Tree::Map({{"guid", Guid(0)}, {"type", "DOCUMENT"}}));
  f.Add(Change(kPage, 0, "CANVAS", {{"name", "Page"}}));
  return f;
}

inline Tree Solid(double r, double g, double b, Tree::MapT extra = {}) {
  Tree::MapT m = {{"type", "SOLID"}, {"color", Tree::Map({{"r", r}, {"g", g}, {"b", b}, {"a", 1}})}};
  for (auto& member : extra) m.push_back(std::move(member));
  return Tree::Map(std::move(m));
}

inline Tree Translate(double x, double y) {
  return Tree::Map({{"m00", 1}, {"m01", 0}, {"m02", x}, {"m10", 0}, {"m11", 1}, {"m12", y}});
}

inline Tree Size(double w, double h) { return Tree::Map({{"x", w}, {"y", h}}); }

// Compact JSON text of a converted value (members of generic maps in key order).
inline std::string J(const json::Value& v) {
  auto text = json::Write(v);
  return text ? *text : "<" + text.error().Text() + ">";
}

// The converted file; a failed conversion fails the test.
inline Result MustConvert(const FileBuilder& f) {
  auto r = Convert(f.file());
  EXPECT_TRUE(r.has_value()) << (r ? "" : r.error().Text());
  return r ? std::move(*r) : Result{};
}

// The top-level nodes of the only page of a Paged file.
inline std::vector<json::Value> TopNodes(const FileBuilder& f) {
  Result r = MustConvert(f);
  EXPECT_EQ(r.Pages.size(), 1u);
  return r.Pages.empty() ? std::vector<json::Value>{} : std::move(r.Pages[0].Nodes);
}

// The only top-level node of a Paged file, or null.
inline json::Value OnlyNode(const FileBuilder& f) {
  std::vector<json::Value> nodes = TopNodes(f);
  EXPECT_EQ(nodes.size(), 1u);
  return nodes.empty() ? json::Value() : nodes[0];
}

}  // namespace vantle::figma::testing
