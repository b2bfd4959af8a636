/*
 * Pins the exact output of both escapers, which differ just in how they treat '>', and checks that
 * the Append forms keep what the string already holds.
 */
#include "base/markup.h"

#include <gtest/gtest.h>

#include <string>

namespace vantle::base {
namespace {

TEST(EscapeMarkup, EscapesOnceAndKeepsSingleQuotes) {
  EXPECT_EQ(EscapeMarkup(R"(a<b & "c" 'd' &amp;>)"), "a&lt;b &amp; &quot;c&quot; 'd' &amp;amp;&gt;");
  EXPECT_EQ(EscapeMarkup(""), "");
}

TEST(EscapeMarkup, AppendsAfterWhatIsThere) {
  std::string out = "x=\"";
  AppendEscapedMarkup(out, "plain");
  // Neighbouring markup characters leave empty plain runs between them.
  AppendEscapedMarkup(out, "<\"&>");
  EXPECT_EQ(out, "x=\"plain&lt;&quot;&amp;&gt;");
}

TEST(EscapeAttribute, KeepsTheGreaterThanSign) {
  EXPECT_EQ(EscapeAttribute(R"(a<b>c & "d" 'e')"), "a&lt;b>c &amp; &quot;d&quot; 'e'");
  std::string out = "v";
  AppendEscapedAttribute(out, "\">");
  EXPECT_EQ(out, "v&quot;>");
}

}  // namespace
}  // namespace vantle::base
