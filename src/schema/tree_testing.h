// Helpers for the tests of this folder: trees written as JSON text, and back.
#pragma once

#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "json/parse.h"
#include "json/value.h"
#include "json/write.h"

namespace vantle::schema::testtree {

// The value of a JSON text; a bad text fails the test that gave it.
inline json::Value JSON(std::string_view text) {
  auto v = json::Parse(text);
  EXPECT_TRUE(v.has_value()) << "bad test JSON: " << (v ? "" : v.error().Text()) << "\n" << text;
  return v ? *v : json::Value();
}

// The compact text of a value, for comparing whole trees.
inline std::string Text(const json::Value& v) {
  auto text = json::Write(v);
  EXPECT_TRUE(text.has_value()) << (text ? "" : text.error().Text());
  return text ? *text : std::string();
}

}  // namespace vantle::schema::testtree
