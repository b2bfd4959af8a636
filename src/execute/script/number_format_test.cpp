/*
 * These tests pin down roundDigits through a table of values with the integer and fraction digits
 * each must give.
 */
#include "execute/script/number_format.h"

#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace vantle::execute {
namespace {

TEST(RoundDigits, RoundsHalfAwayFromZeroOnTheBinaryValue) {
  struct rounding {
    int digits;
    double x;
    std::string integer;
    std::string fraction;
  };
  // 1.005 is stored slightly below its decimal value, so it gives 1.00, while 0.125 is an exact
  // tie and goes up.
  const std::vector<rounding> cases = {
      {2, 0.125, "0", "13"}, {2, 1.005, "1", "00"}, {3, 999.9996, "1000", "000"},
      {0, 0.5, "1", ""},     {0, 0.49, "0", ""},    {1, 99.95, "100", "0"},
      {1, 9.96, "10", "0"},  {0, 1e21, "1000000000000000000000", ""},
  };
  for (const rounding& c : cases) {
    auto [integer, fraction] = roundDigits(c.digits, c.x);
    EXPECT_EQ(integer, c.integer) << c.x << " to " << c.digits;
    EXPECT_EQ(fraction, c.fraction) << c.x << " to " << c.digits;
  }
}

}  // namespace
}  // namespace vantle::execute
