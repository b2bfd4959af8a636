// Helpers for the tests of this folder: documents written as JSON text, and readable boxes.
#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <string_view>

#include "json/parse.h"
#include "json/value.h"
#include "layout/box.h"
#include "layout/measure.h"
#include "schema/document.h"

namespace vantle::layout {

inline void PrintTo(const Box& b, std::ostream* os) {
  *os << "{X " << b.X << ", Y " << b.Y << ", W " << b.W << ", H " << b.H << "}";
}
inline void PrintTo(const Extent& e, std::ostream* os) {
  *os << "{W " << e.W << ", H " << e.H << "}";
}

namespace fixture {

// The value of a JSON text; a bad text fails the test that gave it.
inline json::Value JSON(std::string_view text) {
  auto v = json::Parse(text);
  EXPECT_TRUE(v.has_value()) << "bad test JSON: " << (v ? "" : v.error().Text()) << "\n" << text;
  return v ? *v : json::Value();
}

// A page-less document whose top-level layers are the given JSON list.
inline schema::Document Doc(std::string_view layers) {
  json::Value root = json::Value::Object();
  root.Set("children", JSON(layers));
  return schema::Document(root);
}

}  // namespace fixture
}  // namespace vantle::layout
