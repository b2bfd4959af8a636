/*
 * Checks the string helpers against fixed inputs, with weight on non-ASCII white space, simple
 * case mapping and malformed UTF-8. Some tests walk a table and print the failing row, while
 * others call a helper line by line. No test leaves state behind for another, so they can run in
 * any order. Several invisible or malformed characters are written as byte escapes, which keeps
 * the exact input readable.
 */
#include "base/strings.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>

namespace vantle::base {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

TEST(Strings, SpaceAndPrintClassesFollowGo) {
  for (char32_t r : {U' ', U'\t', U'\n', U'\v', U'\f', U'\r', char32_t{0x85}, char32_t{0xA0},
                     char32_t{0x1680}, char32_t{0x2000}, char32_t{0x200A}, char32_t{0x2028},
                     char32_t{0x2029}, char32_t{0x202F}, char32_t{0x205F}, char32_t{0x3000}}) {
    // The cast makes a failure print the code point as a hexadecimal number, since a narrow stream
    // has no text output for char32_t in C++20.
    EXPECT_TRUE(IsSpace(r)) << std::hex << static_cast<uint32_t>(r);
  }
  // U+200B, U+FEFF and U+180E look blank or have no width, yet they lack the White_Space property,
  // so trimming and splitting must leave them in the text.
  for (char32_t r : {U'a', U'0', char32_t{0x200B}, char32_t{0xFEFF}, char32_t{0x180E}, char32_t{0}}) {
    EXPECT_FALSE(IsSpace(r)) << std::hex << static_cast<uint32_t>(r);
  }
  for (char32_t r : {U' ', U'~', U'é', U'€', U'日', char32_t{0x301}, U'😀', char32_t{0xFFFD}}) {
    EXPECT_TRUE(IsPrint(r)) << std::hex << static_cast<uint32_t>(r);
  }
  // The values fail for different reasons: controls, spaces other than U+0020, format characters,
  // a private-use character (U+E000) and a number past the last code point, which must simply give
  // false.
  for (char32_t r : {U'\t', char32_t{0x7F}, char32_t{0x85}, char32_t{0xA0}, char32_t{0xAD},
                     char32_t{0x200B}, char32_t{0x2028}, char32_t{0x3000}, char32_t{0xE000},
                     char32_t{0xE0001}, char32_t{0x110000}}) {
    EXPECT_FALSE(IsPrint(r)) << std::hex << static_cast<uint32_t>(r);
  }
}

TEST(Strings, TrimSpaceTable) {
  struct Case {
    std::string_view in, want;
  };
  // A hex escape takes in every hex digit that follows it, so the literals are split after \xFF to
  // keep the letter a a character of its own.
  const Case cases[] = {
      {"", ""},
      {" \t\n ", ""},
      {"  a b \t\n", "a b"},
      {"\xC2\xA0x\xE3\x80\x80", "x"},           // no-break and ideographic spaces
      {"\xC2\x85x\xE2\x80\xA9", "x"},           // next line, paragraph separator
      {"\xE2\x80\x8Bx", "\xE2\x80\x8Bx"},       // zero width space is not white space
      {" \xFF" "a ", "\xFF" "a"},                // a bad byte is not space
      {"a\xC2", "a\xC2"},
  };
  for (const Case& c : cases) {
    // PrintToString escapes unprintable bytes, so a failing row of invisible characters can still
    // be told apart.
    EXPECT_EQ(TrimSpace(c.in), c.want) << testing::PrintToString(std::string(c.in));
  }
}

TEST(Strings, FieldsSplitsOnRunsOfUnicodeSpace) {
  EXPECT_THAT(Fields(" a  b\xC2\xA0" "c\t"), ElementsAre("a", "b", "c"));
  EXPECT_THAT(Fields("héllo wörld"), ElementsAre("héllo", "wörld"));
  EXPECT_THAT(Fields("a\xFF b"), ElementsAre("a\xFF", "b"));
  EXPECT_THAT(Fields(""), IsEmpty());
  EXPECT_THAT(Fields(" \xE3\x80\x80 "), IsEmpty());
}

TEST(Strings, EqualFoldUsesSimpleFolding) {
  struct Case {
    std::string_view a, b;
    bool want;
  };
  const Case cases[] = {
      {"Go", "GO", true},
      {"go", "gO!", false},
      {"", "", true},
      {"a", "", false},
      {"straße", "STRAßE", true},
      {"ß", "SS", false},        // full folding would say yes; Go's simple folding says no
      {"k", "\xE2\x84\xAA", true},  // Kelvin sign
      {"S", "\xC5\xBF", true},      // long s
      {"Σ", "ς", true},
      {"σ", "ς", true},
      {"ÉTÉ", "été", true},
      {"ǅ", "ǆ", true},
      {"İ", "i", false},
      {"ı", "I", false},
      {"Ω", "\xE2\x84\xA6", true},  // ohm sign
      {"é", "e\xCC\x81", false},    // no normalisation
      {"\xFF", "\xFE", true},       // both are U+FFFD to Go
  };
  for (const Case& c : cases) {
    EXPECT_EQ(EqualFold(c.a, c.b), c.want) << c.a << " vs " << c.b;
    // Folding must not depend on the order of the arguments, so each row is also checked swapped.
    EXPECT_EQ(EqualFold(c.b, c.a), c.want) << c.b << " vs " << c.a;
  }
}

TEST(Strings, CaseMappingIsPerCharacterLikeGo) {
  EXPECT_EQ(ToLower("ÀÉÎÕÜ Hello"), "àéîõü hello");
  EXPECT_EQ(ToUpper("àéîõü hello"), "ÀÉÎÕÜ HELLO");
  EXPECT_EQ(ToUpper("straße"), "STRAßE");  // no one-to-many mappings
  EXPECT_EQ(ToUpper("\xEF\xAC\x80"), "\xEF\xAC\x80");  // the ff ligature has no simple upper case
  // Lower-casing turns İ into a plain i although EqualFold keeps the two apart, so comparing
  // lower-cased text is no substitute for EqualFold.
  EXPECT_EQ(ToLower("İ"), "i");
  EXPECT_EQ(ToUpper("ǆ σς"), "Ǆ ΣΣ");
  EXPECT_EQ(ToLower("ΑΒΓ"), "αβγ");
  EXPECT_EQ(ToLower("A\xFF"), "a\xEF\xBF\xBD");
  EXPECT_EQ(AsciiToLower("Content-TYPE É"), "content-type É");
}

TEST(Strings, SplitCutReplaceAll) {
  EXPECT_THAT(Split("a,b,,c", ","), ElementsAre("a", "b", "", "c"));
  EXPECT_THAT(Split("", ","), ElementsAre(""));
  EXPECT_THAT(Split("abc", ""), ElementsAre("a", "b", "c"));
  // The pieces are views into the input, so the bad byte comes back as it was and not as U+FFFD.
  EXPECT_THAT(Split("é\xFF", ""), ElementsAre("é", "\xFF"));
  EXPECT_THAT(Split("a--b", "--"), ElementsAre("a", "b"));

  CutResult c = Cut("key=value=x", "=");
  EXPECT_TRUE(c.found);
  EXPECT_EQ(c.before, "key");
  EXPECT_EQ(c.after, "value=x");
  c = Cut("novalue", "=");
  EXPECT_FALSE(c.found);
  EXPECT_EQ(c.before, "novalue");
  EXPECT_EQ(c.after, "");

  EXPECT_EQ(ReplaceAll("aaa", "a", "bb"), "bbbbbb");
  EXPECT_EQ(ReplaceAll("a.b.c", ".", ""), "abc");
  // Replaced text is not scanned again: the two matches in aaaa each give one a, and the resulting
  // aa stays.
  EXPECT_EQ(ReplaceAll("aaaa", "aa", "a"), "aa");
  // Two characters give three matches: before h, before é and at the end. None falls between the
  // two bytes of é.
  EXPECT_EQ(ReplaceAll("hé", "", "-"), "-h-é-");
}

}  // namespace
}  // namespace vantle::base

namespace vantle::base {
namespace {

TEST(PlainNumber, ShortestFixedText) {
  // 1e7 and 1e-7 would be shorter with an exponent, so they show that the fixed form wins;
  // negative zero keeps its sign.
  const std::pair<double, std::string> cases[] = {
      {0, "0"},        {-0.0, "-0"},         {0.1, "0.1"},  {1e7, "10000000"},
      {1e-7, "0.0000001"}, {-2.5, "-2.5"}, {std::nan(""), "0"}, {INFINITY, "0"},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(PlainNumber(in), want) << in;
}

}  // namespace
}  // namespace vantle::base
