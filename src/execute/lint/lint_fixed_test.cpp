// Fixed layers that scroll away, on screens laid out from JSON.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "execute/lint/design_lint.h"
#include "execute/lint/lint_testing.h"

namespace vantle::execute {
namespace {

using linttest::lintDoc;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Builds the whole text unfixed() must give, so a change to its wording there has to be made here
// too. The caller passes layers already quoted and joined, and picks the verb to agree with their
// number. The screen name is written in because fixedScreen calls its screen "Screen" each time.
std::string finding(std::string_view layers, std::string_view verb, std::string_view reasons) {
  return fmt::format(
      "in \"Screen\", {} {} away with the screen in Present, because the screen is {}; take that "
      "off the screen, or give it auto layout so its fixed layers stick",
      layers, verb, reasons);
}

constexpr std::string_view blur = R"({"type":"blur","radius":4})";
constexpr std::string_view backgroundBlur = R"({"type":"background_blur","radius":8})";

// A fixed child; extra goes into its members.
std::string fixedLayer(std::string_view id, std::string_view extra = "") {
  // Doubled braces are literal ones to fmt. The id also serves as the name, so a finding labels
  // the layer by it. extra lands right after the last member and so has to start with a comma, as
  // absolute does.
  return fmt::format(R"({{"id":"{0}","type":"frame","name":"{0}","width":390,"height":60,
                          "scrollPosition":"fixed"{1}}})",
                     id, extra);
}
constexpr std::string_view absolute = R"(,"layoutPosition":"absolute")";

std::string fixedScreen(std::string_view members, std::string_view kids) {
  // members sits between two commas, so it must hold at least one member and neither start nor end
  // with a comma. The id S is what the test looks the screen up by.
  return fmt::format(R"([{{"id":"S","type":"frame","name":"Screen","width":390,"height":1600,
                           {},"children":[{}]}}])",
                     members, kids);
}

TEST(Unfixed, FixedLayersOfScreensThatCannotPinThem) {
  const std::string twoAbsolute = fixedLayer("Header", absolute) + "," + fixedLayer("Tabs", absolute);
  struct Case {
    std::string name;
    std::string doc;
    std::string want;  // "" for no finding
  };
  // In the column whose Header flows and whose Tabs is absolute, unfixed() skips Header as sticky
  // and keeps Tabs, so one name and the singular verb remain. With layout "none" a layer counts
  // even without layoutPosition, as in the flipped case. Two blurs give one "blurred" because the
  // search stops at the first matching declaration.
  const Case cases[] = {
      {"rotated, two absolute layers", fixedScreen(R"("layout":"none","rotation":10)", twoAbsolute),
       finding(R"("Header", "Tabs")", "are fixed but scroll", "rotated or flipped")},
      {"rotated and blurred",
       fixedScreen(fmt::format(R"("layout":"none","rotation":10,"effect":{})", blur), twoAbsolute),
       finding(R"("Header", "Tabs")", "are fixed but scroll", "rotated or flipped and blurred")},
      {"flipped", fixedScreen(R"("layout":"none","flipY":true)", fixedLayer("Header")),
       finding(R"("Header")", "is fixed but scrolls", "rotated or flipped")},
      {"rotated column, flowed layers are sticky",
       fixedScreen(R"("layout":"vertical","rotation":10)",
              fixedLayer("Header") + "," + fixedLayer("Tabs")),
       ""},
      {"rotated column, only the absolute layer",
       fixedScreen(R"("layout":"vertical","rotation":10)",
              fixedLayer("Header") + "," + fixedLayer("Tabs", absolute)),
       finding(R"("Tabs")", "is fixed but scrolls", "rotated or flipped")},
      {"a background blur, one layer in a free screen",
       fixedScreen(fmt::format(R"("layout":"none","effect":[{}])", backgroundBlur), fixedLayer("Header")),
       finding(R"("Header")", "is fixed but scrolls", "blurred")},
      {"blur and background blur name blurred once",
       fixedScreen(fmt::format(R"("layout":"none","effect":[{},{}])", blur, backgroundBlur),
              fixedLayer("Header")),
       finding(R"("Header")", "is fixed but scrolls", "blurred")},
      {"a shadow is no reason",
       fixedScreen(R"("layout":"none","effect":{"type":"shadow","offset":{"x":0,"y":2},"blur":4})",
              fixedLayer("Header")),
       ""},
      {"a switched-off blur is no reason",
       fixedScreen(R"("layout":"none","effect":{"type":"blur","radius":4,"enabled":false})",
              fixedLayer("Header")),
       ""},
      {"a plain screen", fixedScreen(R"("layout":"none")", fixedLayer("Header")), ""},
      {"no fixed layer",
       fixedScreen(R"("layout":"none","rotation":10)",
              R"({"id":"Header","type":"frame","width":390,"height":60})"),
       ""},
      {"a fixed layer without a box",
       fixedScreen(R"("layout":"none","rotation":10)", fixedLayer("Header", R"(,"visible":false)")),
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    lintDoc d(c.doc);
    const std::vector<lintFinding> got = d.screen("S").unfixed();
    // An empty want stands for an empty result, not for a finding with empty text.
    if (c.want.empty()) {
      EXPECT_THAT(got, IsEmpty());
    } else {
      // ElementsAre also fixes the count: several layers on one screen must share a single
      // finding.
      EXPECT_THAT(got, ElementsAre(lintFinding{lintFixed, c.want}));
    }
  }
}

}  // namespace
}  // namespace vantle::execute
