/*
 * Checks the ordering and the parser through tables of version texts. Order parses both sides and
 * compares them, and each pair is also tried the other way round; a second table lists texts that
 * Parse must refuse.
 */
#include "desktop/updater/version.h"

#include <gtest/gtest.h>

namespace vantle::desktop::updater {
namespace {

// 99 equals no expected result in either direction, so a text that fails to parse cannot pass as
// an ordering.
int Order(std::string_view a, std::string_view b) {
  auto va = Version::Parse(a), vb = Version::Parse(b);
  EXPECT_TRUE(va && vb) << a << " " << b;
  if (!va || !vb) return 99;
  return Compare(*va, *vb);
}

TEST(VersionTest, SemanticOrder) {
  struct Case {
    std::string_view a, b;
    int want;
  } cases[] = {
      {"0.1.9", "0.1.10", -1},
      {"0.1.10", "0.1.10", 0},
      {"0.2.0", "0.1.10", 1},
      {"1.0.0", "0.99.99", 1},
      {"0.10.0", "0.9.0", 1},
      {"10.0.0", "9.0.0", 1},
      {"0.1.10-beta", "0.1.10", -1},
      {"0.1.10-beta", "0.1.9", 1},
      {"1.0.0-alpha", "1.0.0-alpha.1", -1},
      {"1.0.0-alpha.1", "1.0.0-alpha.beta", -1},
      {"1.0.0-alpha.beta", "1.0.0-beta", -1},
      {"1.0.0-beta.2", "1.0.0-beta.11", -1},
      {"1.0.0-beta.11", "1.0.0-rc.1", -1},
      {"1.0.0-rc.1", "1.0.0", -1},
      {"1.0.0+build.5", "1.0.0", 0},
      {"1.0.0-rc.1+a", "1.0.0-rc.1+b", 0},
      {"18446744073709551615.0.0", "18446744073709551614.9.9", 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Order(c.a, c.b), c.want) << c.a << " vs " << c.b;
    // Swapping the sides must flip the sign, and equal versions must stay at 0.
    EXPECT_EQ(Order(c.b, c.a), -c.want) << c.b << " vs " << c.a;
  }
}

TEST(VersionTest, RefusesWhatIsNoVersion) {
  // In "1.2.-3" the hyphen starts a pre-release, which leaves "1.2." with an empty third number.
  // The last text is one above the largest 64-bit value.
  for (std::string_view bad : {"", "1", "1.2", "1.2.3.4", "v1.2.3", "01.2.3", "1.02.3", "1.2.-3",
                               "1.2.3-", "1.2.3-a..b", "1.2.3-01", "1.2.3+", "1.2.3-a_b", " 1.2.3",
                               "1.2.3 ", "1.x.3", "18446744073709551616.0.0"}) {
    EXPECT_FALSE(Version::Parse(bad).has_value()) << '"' << bad << '"';
  }
  auto v = Version::Parse("2.3.4-rc.1+linux");
  ASSERT_TRUE(v.has_value());
  EXPECT_EQ(v->major, 2u);
  EXPECT_EQ(v->minor, 3u);
  EXPECT_EQ(v->patch, 4u);
  EXPECT_EQ(v->pre, (std::vector<std::string>{"rc", "1"}));
}

}  // namespace
}  // namespace vantle::desktop::updater
