// A screen to run the design checks on, made from JSON: the document, its boxes and its
// expanded canvas, and the check context of one of its top-level layers.
#pragma once

#include <ostream>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include <fmt/format.h>

#include "doc/doc_testing.h"
#include "execute/lint/design_lint.h"
#include "layout/expand.h"
#include "layout/layout.h"
#include "schema/document.h"
#include "schema/node.h"

namespace vantle::execute {

// Failed expectations print a finding as its kind and text.
inline void PrintTo(const lintFinding& f, std::ostream* os) {
  *os << "{kind " << f.kind << ": \"" << f.text << "\"}";
}

}  // namespace vantle::execute

namespace vantle::execute::linttest {

// A click reaction; an empty destination leaves it out.
inline std::string click(std::string_view action, std::string_view destination = "") {
  if (destination.empty()) return fmt::format(R"({{"trigger":"click","action":"{}"}})", action);
  return fmt::format(R"({{"trigger":"click","action":"{}","destination":"{}"}})", action,
                     destination);
}
inline std::string navigate(std::string_view destination) { return click("navigate", destination); }

// A 40 px high layer; name "" leaves the name out.
inline std::string layer(std::string_view id, std::string_view name, std::string_view reactions) {
  const std::string named = name.empty() ? "" : fmt::format(R"("name":"{}",)", name);
  return fmt::format(R"({{"id":"{}",{}"type":"rectangle","width":100,"height":40,
                          "reactions":[{}]}})",
                     id, named, reactions);
}

struct lintDoc {
  schema::Document tree;
  layout::Boxes boxes;
  json::Value expanded;

  // children: the root's children as JSON.
  explicit lintDoc(std::string_view children) {
    tree.Root = json::Value::Object();
    schema::SetChildren(tree.Root, doc::testing::JSON(children));
    boxes = layout::ComputeWith(tree);
    expanded = layout::Expand(tree);
  }

  // The check context of the top-level layer id, on a black canvas unless told otherwise
  // (canvasOk false: the page's background was no hex colour).
  screenLint screen(std::string_view id, rgba canvas = rgba{0, 0, 0, 1},
                    bool canvasOk = true) const {
    json::Value copy;
    for (const json::Value& layer : expanded.Items()) {
      if (schema::NodeID(layer) == id) copy = layer;
    }
    EXPECT_TRUE(copy.IsObject()) << "no expanded layer " << id;
    auto at = boxes.find(id);
    EXPECT_NE(at, boxes.end()) << "no box for " << id;
    return screenLint{copy, at == boxes.end() ? layout::Box{} : at->second, boxes, canvas,
                      canvasOk};
  }

  // Puts the node's box where the test wants it, over what the layout gave it.
  void place(std::string_view id, layout::Box b) { boxes.insert_or_assign(std::string(id), b); }

  // The layer as stored.
  json::Value stored(std::string_view id) const { return tree.Find(id).node; }
};

// The texts of findings.
inline std::vector<std::string> texts(const std::vector<lintFinding>& findings) {
  std::vector<std::string> out;
  for (const lintFinding& f : findings) out.push_back(f.text);
  return out;
}

}  // namespace vantle::execute::linttest
