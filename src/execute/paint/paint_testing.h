// Test helper: document values written as JSON text.
#pragma once

#include <string_view>

#include <gtest/gtest.h>

#include "json/parse.h"

namespace vantle::execute::testing {

inline json::Value parsed(std::string_view text) {
  auto v = json::Parse(text);
  EXPECT_TRUE(v.has_value()) << "bad test JSON: " << text;
  return v ? *v : json::Value();
}

}  // namespace vantle::execute::testing
