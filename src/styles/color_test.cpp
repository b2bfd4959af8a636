// Colour words of palette summaries.
#include <gtest/gtest.h>

#include "styles/catalog.h"

namespace vantle::styles {
namespace {

// Every expected value goes through the hex text, so channel() and hexDigit() are exercised along
// with the formula. The lower-case "#ff8000" covers the third branch of hexDigit(): its green is
// 128/255 = 0.502, which makes the hue about 30.1 degrees.
TEST(ColorTest, Hsl) {
  struct Case {
    const char* hex;
    double hue, chroma, light;
  };
  // For "#FF00FF" red and blue tie for the maximum and the red branch is tested first, so the
  // sector is (0 - 1) / 1 = -1 and the hue -60 + 360 = 300. The three greys have chroma 0 and
  // return before any division, with the hue left at its initial 0.
  const Case cases[] = {
      {"#FF0000", 0, 1, 0.5},         {"#00FF00", 120, 1, 0.5},
      {"#0000FF", 240, 1, 0.5},       {"#FF00FF", 300, 1, 0.5},  // red max, negative sector
      {"#FFFFFF", 0, 0, 1},           {"#000000", 0, 0, 0},
      {"#808080", 0, 0, 128 / 255.0}, {"#ff8000", 60 * (128 / 255.0), 1, 0.5},
  };
  for (const Case& c : cases) {
    const HSL got = hsl(c.hex);
    EXPECT_NEAR(got.Hue, c.hue, 1e-9) << c.hex;
    EXPECT_NEAR(got.Chroma, c.chroma, 1e-9) << c.hex;
    EXPECT_NEAR(got.Light, c.light, 1e-9) << c.hex;
  }
  // Espresso Brass's accent: an orange hue, but dark.
  const HSL brass = hsl("#966A2C");
  // The channels are 150, 106 and 44: hue 60 * (106 - 44) / 106 = 35.09, lightness (150 + 44) /
  // 510 = 0.380. That is just under the 0.4 below which an orange is called brown.
  EXPECT_NEAR(brass.Hue, 35.1, 0.1);
  EXPECT_NEAR(brass.Light, 0.38, 0.01);
}

TEST(ColorTest, FamilyBands) {
  struct Case {
    HSL colour;
    const char* word;
  };
  // A band's upper bound belongs to the next band: 14.999 is red, 15 is orange. Hue 360 is below
  // no band and reaches the final return after the loop. The dark and grey limits are tested on
  // both sides in the same way, and chroma 0.12 itself already counts as a colour.
  const Case cases[] = {
      {{0, 0.5, 0.5}, "red"},        {{14.999, 0.5, 0.5}, "red"},
      {{15, 0.5, 0.5}, "orange"},    {{44.9, 0.5, 0.5}, "orange"},
      {{45, 0.5, 0.5}, "yellow"},    {{65, 0.5, 0.5}, "lime"},
      {{95, 0.5, 0.5}, "green"},     {{165, 0.5, 0.5}, "teal"},
      {{190, 0.5, 0.5}, "cyan"},     {{205, 0.5, 0.5}, "blue"},
      {{250, 0.5, 0.5}, "violet"},   {{290, 0.5, 0.5}, "magenta"},
      {{320, 0.5, 0.5}, "pink"},     {{345, 0.5, 0.5}, "red"},
      {{350, 0.5, 0.5}, "red"},      {{360, 0.5, 0.5}, "red"},
      // Dark oranges and yellows are brown, dark limes olive; other dark hues keep their word.
      {{30, 0.5, 0.39}, "brown"},    {{50, 0.5, 0.2}, "brown"},
      {{30, 0.5, 0.4}, "orange"},    {{80, 0.5, 0.39}, "olive"},
      {{220, 0.5, 0.1}, "blue"},
      // Greys by lightness.
      {{0, 0.119, 0.19}, "black"},   {{0, 0.119, 0.2}, "gray"},
      {{0, 0.119, 0.85}, "gray"},    {{0, 0.119, 0.86}, "white"},
      {{200, 0.12, 0.5}, "cyan"},
  };
  // These cases pass HSL values directly, because few exact band edges can be hit with 8-bit hex
  // channels.
  for (const Case& c : cases) {
    EXPECT_EQ(colorFamily(c.colour), c.word)
        << c.colour.Hue << " " << c.colour.Chroma << " " << c.colour.Light;
  }
}

// Greys split at lightness 0.5: 0x7F is 127 / 255 = 0.498, hence dark. Grounds with enough chroma
// get their colour word instead, such as hue 231 for "#1937E6".
TEST(ColorTest, GroundTone) {
  EXPECT_EQ(groundTone("#FFFFFF"), "light");
  EXPECT_EQ(groundTone("#0A0A0A"), "dark");
  EXPECT_EQ(groundTone("#F4F4F4"), "light");
  EXPECT_EQ(groundTone("#7F7F7F"), "dark");  // a grey just below the middle
  EXPECT_EQ(groundTone("#1937E6"), "blue");
  EXPECT_EQ(groundTone("#E8432E"), "red");
}

TEST(ColorTest, PaletteSummaries) {
  const std::map<std::string, std::string> want = {
      {"Espresso Brass", "brown accent #966A2C on a light ground"},
      {"Midnight Violet", "violet accent #7D49F5 on a dark ground"},
      {"Cobalt Ground", "yellow accent #FFE14D on a blue ground"},
      {"Monochrome Ink", "black accent #0A0A0A on a light ground"},
      {"Olive Grove", "olive accent #6B7B2C on a light ground"},
  };
  // Palettes not named in the table are skipped, so without this count a renamed or missing
  // palette would go untested and the test would still pass.
  size_t found = 0;
  for (const Palette& p : tables().palettes) {
    auto it = want.find(p.Name);
    if (it == want.end()) continue;
    ++found;
    EXPECT_EQ(p.Summary(), it->second);
  }
  EXPECT_EQ(found, want.size());
}

}  // namespace
}  // namespace vantle::styles
