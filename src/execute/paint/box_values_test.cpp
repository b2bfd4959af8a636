/*
 * Checks how padding and corner radii are read from node JSON, with tables that pair a value with
 * the result it must give. Values of the wrong type or length matter as much as the good ones,
 * since they have to end as no padding or square corners.
 */
#include "execute/paint/box_values.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "execute/paint/paint_testing.h"

namespace vantle::execute {
namespace {

using testing::parsed;

TEST(PaddingOf, ReadsTheCSSForms) {
  struct row {
    std::string padding;
    sides want;
  };
  for (const row& c : std::vector<row>{
           {"8", {8, 8, 8, 8}},
           {"[6]", {6, 6, 6, 6}},
           {"[8, 16]", {8, 16, 8, 16}},
           {"[8, 16, 4]", {8, 16, 4, 16}},
           {"[1, 2, 3, 4]", {1, 2, 3, 4}},
           {"[1, 2, 3, 4, 5]", {}},
           {"[]", {}},
           {R"(["8"])", {}},
           {R"([8, "x"])", {8, 0, 8, 0}},
           {R"("8px")", {}},
           {"null", {}},
       }) {
    // The row text is spliced in as raw JSON, so the row "8px" carries its own quotes to be a
    // string, while 8 is a number.
    json::Value node = parsed(R"({"padding": )" + c.padding + "}");
    EXPECT_EQ(paddingOf(node), c.want) << c.padding;
  }
}

TEST(CornerRadii, NoneUnlessSomeCornerIsRound) {
  struct row {
    std::string radius;
    std::vector<double> want;
  };
  for (const row& c : std::vector<row>{
           {"12", {12}},
           {"0", {}},
           {"-3", {}},
           {"[0, 0]", {}},
           {"[0, 4]", {0, 4}},
           {R"([4, "x", 2, 1])", {4, 0, 2, 1}},
           {R"("8")", {}},
           {"null", {}},
       }) {
    json::Value node = parsed(R"({"cornerRadius": )" + c.radius + "}");
    EXPECT_EQ(cornerRadii(node), c.want) << c.radius;
  }
}

}  // namespace
}  // namespace vantle::execute
