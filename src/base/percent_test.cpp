/*
 * Runs PathUnescape over a table, with nullopt expected for escapes cut short or holding a bad
 * digit.
 */
#include "base/percent.h"

#include <gtest/gtest.h>

namespace vantle::base {
namespace {

TEST(PathUnescape, DecodesEscapesAndRefusesBrokenOnes) {
  struct tc {
    std::string_view in;
    std::optional<std::string> want;
  };
  // The second row uses lower-case digits, and its three escapes form one UTF-8 character.
  for (const tc& c : std::vector<tc>{
           {"a%2Fb", "a/b"},
           {"%e2%80%94", "\xE2\x80\x94"},
           {"a+b", "a+b"},
           {"", ""},
           {"%", std::nullopt},
           {"%4", std::nullopt},
           {"%4g", std::nullopt},
           {"ab%", std::nullopt},
       }) {
    EXPECT_EQ(PathUnescape(c.in), c.want) << c.in;
  }
}

}  // namespace
}  // namespace vantle::base
