/*
 * Pins down how malformed UTF-8 is decoded, counted, repaired and cut, next to ordinary characters
 * of one to four bytes. The tables keep input and expected values side by side, and each test
 * stands alone.
 */
#include "base/utf8.h"

#include <gtest/gtest.h>

namespace vantle::base::utf8 {
namespace {

// Size is checked along with the rune because the rune alone cannot tell a real U+FFFD (size 3)
// from an invalid byte (size 1) or the end of the text (size 0).
TEST(Utf8, DecodeTable) {
  struct Case {
    std::string_view in;
    char32_t rune;
    size_t size;
  };
  // Several rows sit right at a limit: F4 8F BF BF is the last code point and passes, while F4 90
  // 80 80 is one past it and fails.
  const Case cases[] = {
      {"a", U'a', 1},
      {"\xC3\xA9", U'é', 2},
      {"\xE2\x82\xAC", U'€', 3},
      {"\xF0\x9F\x98\x80", U'😀', 4},
      {"\xEF\xBF\xBD", kRuneError, 3},  // a real U+FFFD
      {"\xF4\x8F\xBF\xBF", 0x10FFFF, 4},
      {"", kRuneError, 0},
      {"\x80", kRuneError, 1},              // lone continuation byte
      {"\xFF", kRuneError, 1},              // never valid
      {"\xC3", kRuneError, 1},              // truncated
      {"\xE2\x82", kRuneError, 1},          // truncated
      {"\xC3\x41", kRuneError, 1},          // bad continuation
      {"\xC0\x80", kRuneError, 1},          // overlong NUL
      {"\xC1\xBF", kRuneError, 1},          // overlong
      {"\xE0\x80\xAF", kRuneError, 1},      // overlong '/'
      {"\xF0\x8F\xBF\xBF", kRuneError, 1},  // overlong U+FFFF
      {"\xED\xA0\x80", kRuneError, 1},      // surrogate U+D800
      {"\xED\xBF\xBF", kRuneError, 1},      // surrogate U+DFFF
      {"\xF4\x90\x80\x80", kRuneError, 1},  // above U+10FFFF
      {"\xF5\x80\x80\x80", kRuneError, 1},
  };
  for (const Case& c : cases) {
    Decoded d = Decode(c.in);
    EXPECT_EQ(d.rune, c.rune) << testing::PrintToString(std::string(c.in));
    EXPECT_EQ(d.size, c.size) << testing::PrintToString(std::string(c.in));
  }
}

TEST(Utf8, CountValidAndToValidTreatEachBadByteAsOneCharacter) {
  struct Case {
    std::string_view in;
    size_t count;
    bool valid;
    std::string_view repaired;
  };
  // In x E2 82 the lead byte fails alone and 82 is then a stray continuation byte, so the count is
  // 3 and the repair holds two U+FFFD.
  const Case cases[] = {
      {"", 0, true, ""},
      {"héllo €", 7, true, "héllo €"},
      {"a\xFF" "b", 3, false, "a\xEF\xBF\xBD" "b"},
      {"\xED\xA0\x80", 3, false, "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"\xC0\x80", 2, false, "\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"x\xE2\x82", 3, false, "x\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"\xEF\xBF\xBD", 1, true, "\xEF\xBF\xBD"},
  };
  for (const Case& c : cases) {
    // Names the input, with its bytes escaped, in a failure of any of the three checks below.
    SCOPED_TRACE(testing::PrintToString(std::string(c.in)));
    EXPECT_EQ(Count(c.in), c.count);
    EXPECT_EQ(Valid(c.in), c.valid);
    EXPECT_EQ(ToValid(c.in), c.repaired);
  }
}

TEST(Utf8, AppendEncodesAndReplacesImpossibleRunes) {
  std::string out;
  // The last two values, a surrogate and a number above U+10FFFF, have no encoding, so each must
  // come out as EF BF BD.
  for (char32_t r : {U'A', U'é', U'€', U'😀', char32_t{0xD800}, char32_t{0x110000}}) Append(out, r);
  EXPECT_EQ(out, "Aé€😀\xEF\xBF\xBD\xEF\xBF\xBD");
}

TEST(Utf8, CutsNeverSplitACharacter) {
  const std::string_view s = "aé€😀";  // 1 + 2 + 3 + 4 bytes
  struct Case {
    size_t max;
    std::string_view bytes;  // CutBytes(s, max)
  };
  // The limits 2, 5 and 9 fall inside é, € and 😀, so the cut must drop back to the end of the
  // character before.
  const Case cases[] = {{0, ""},      {1, "a"},      {2, "a"},        {3, "aé"},     {5, "aé"},
                        {6, "aé€"}, {9, "aé€"}, {10, "aé€😀"}, {99, "aé€😀"}};
  for (const Case& c : cases) EXPECT_EQ(CutBytes(s, c.max), c.bytes) << "max " << c.max;

  EXPECT_EQ(CutChars(s, 0), "");
  EXPECT_EQ(CutChars(s, 2), "aé");
  EXPECT_EQ(CutChars(s, 4), s);
  EXPECT_EQ(CutChars(s, 9), s);
  // A bad byte is one character and may be cut off alone.
  EXPECT_EQ(CutChars("\xFF\xFFz", 2), "\xFF\xFF");
  // The text fits the limit exactly, so it comes back whole with its bad byte unrepaired.
  EXPECT_EQ(CutBytes("ab\xFF", 3), "ab\xFF");
}

}  // namespace
}  // namespace vantle::base::utf8
