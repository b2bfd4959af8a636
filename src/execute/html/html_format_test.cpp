/*
 * Tests the pretty-printer from the outside in: whole lines through formatHTML, then formatAttr,
 * parseOpenTag and splitStyleDecls on their own. Many cases sit right at the 100-byte width, where
 * one byte decides between leaving text alone and breaking it. Others use input the parser must
 * refuse, where the line has to come back unchanged.
 */
#include "execute/html/html_format.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace vantle::execute {
namespace {

// Text after the last line break counts as a line, so "a\n" gives "a" and an empty string.
std::vector<std::string> lines(const std::string& s) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (true) {
    std::size_t end = s.find('\n', start);
    out.push_back(s.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) return out;
    start = end + 1;
  }
}

TEST(FormatHTML, BreaksOnlyOpeningTagsLongerThanTheWidth) {
  // "<div id=\"" + k bytes + "\">" is 11 + k bytes long.
  std::string at100 = "<div id=\"" + std::string(89, 'x') + "\">";
  std::string at101 = "<div id=\"" + std::string(90, 'x') + "\">";
  // Pins the lengths of the two samples, since the expectations below mean nothing if they are not
  // exactly at and just over the width.
  ASSERT_EQ(at100.size(), 100u);
  ASSERT_EQ(at101.size(), 101u);
  EXPECT_EQ(formatHTML(at100), at100);
  // On its own line the id takes 2 + 4 + 90 + 1 = 97 bytes.
  EXPECT_EQ(formatHTML(at101), "<div\n  id=\"" + std::string(90, 'x') + "\"\n>");

  struct row {
    const char* what;
    std::string line;
  };
  // Each row is longer than 100 bytes, so formatHTML does hand it to formatTag, and it is the
  // parser's refusal or the lack of attributes that keeps it unchanged. Both functions are called
  // to show that they agree.
  for (const row& c : std::vector<row>{
           {"closing tag", "</div>" + std::string(120, ' ') + "</section>"},
           {"text", std::string(150, 'w')},
           {"indented text", "    some text " + std::string(120, 'w')},
           {"tag without attributes", "<div>" + std::string(120, 't') + "</div>"},
           {"single-quoted value", "<div class='" + std::string(120, 'c') + "'>"},
           {"unquoted value", "<div class=" + std::string(120, 'c') + ">"},
           {"tag cut before its end", "<div class=\"a\" style=\"" + std::string(120, 's') + "\""},
           {"value without closing quote", "<div class=\"" + std::string(120, 'c')},
           {"stray slash", "<div / class=\"" + std::string(120, 'c') + "\">"},
       }) {
    EXPECT_EQ(formatHTML(c.line), c.line) << c.what;
    EXPECT_EQ(formatTag(c.line), c.line) << c.what;
  }
}

TEST(FormatHTML, KeepsShortLinesIndentAndTail) {
  std::string src = "https://example.com/" + std::string(120, 'p') + ".png";
  // The address alone is 144 bytes, so only the img line passes the width; the div lines around it
  // are copied as they are.
  std::string in = "<div class=\"a b\">\n  <img src=\"" + src + "\" alt=\"\" hidden>text</img>\n</div>\n";
  std::string want = "<div class=\"a b\">\n"
                     "  <img\n"
                     "    src=\"" + src + "\"\n"  // a long address stays on one line
                     "    alt=\"\"\n"
                     "    hidden\n"               // a bare attribute, without "="
                     "  >text</img>\n"           // the tail with the element's text and end
                     "</div>\n";
  EXPECT_EQ(formatHTML(in), want);
  // Empty input must not gain a line break.
  EXPECT_EQ(formatHTML(""), "");
}

TEST(FormatHTML, WrapsALongClassIntoLinesOfWholeClasses) {
  std::vector<std::string> classes;
  for (int i = 0; i < 20; ++i) classes.push_back("class-" + std::to_string(100 + i));
  std::string value;
  // Two blanks stand between the classes here but only one in the expected output, as splitting
  // drops the run.
  for (const std::string& c : classes) value += (value.empty() ? "" : "  ") + c;  // runs of blanks
  std::string out = formatHTML("  <p class=\"" + value + "\">Hello</p>");
  // Token lines start six blanks deep; nine 9-byte classes fill 6 + 9*9 + 8 = 95 bytes, a tenth
  // would pass 100.
  std::string want = "  <p\n    class=\"\n";
  // Twenty classes at nine a line make lines of nine, nine and two.
  for (int line = 0; line < 3; ++line) {
    std::string l = "      ";
    for (int i = line * 9; i < std::min(20, line * 9 + 9); ++i) l += (i == line * 9 ? "" : " ") + classes[i];
    want += l + "\n";
  }
  want += "    \"\n  >Hello</p>";
  EXPECT_EQ(out, want);
  // Holds for each line because no single class is wider than the space left after the indent.
  for (const std::string& l : lines(out)) EXPECT_LE(l.size(), formatWidth) << l;
}

TEST(FormatAttr, OneLineBareAndWrappedForms) {
  std::string longClass(120, 'L');
  struct row {
    const char* what;
    htmlAttr a;
    std::string want;
  };
  // In the row at the exact width, the indent and the opening part take 9 bytes, the value 90 and
  // the closing quote 1, which makes 100 and stays on one line. One more byte wraps the value,
  // although all its classes then fit on a single inner line. The last line of the style row
  // starts five blanks deep: four of indent and the one that the declaration brings along.
  for (const row& c : std::vector<row>{
           {"bare", {"hidden", "", true}, "  hidden\n"},
           {"short", {"class", "a b", false}, "  class=\"a b\"\n"},
           {"exactly the width",
            {"class", "a " + std::string(88, 'b'), false},
            "  class=\"a " + std::string(88, 'b') + "\"\n"},
           {"one byte over the width",
            {"class", "a " + std::string(89, 'b'), false},
            "  class=\"\n    a " + std::string(89, 'b') + "\n  \"\n"},
           {"one long class", {"class", longClass, false}, "  class=\"" + longClass + "\"\n"},
           {"long id", {"id", "a b " + longClass, false}, "  id=\"a b " + longClass + "\"\n"},
           {"a class longer than the width stands alone",
            {"class", "short " + longClass + " x", false},
            "  class=\"\n    short\n    " + longClass + "\n    x\n  \"\n"},
           {"style split at declarations, data URL kept whole",
            {"style", "width:10px; background:url(data:image/png;base64," + std::string(90, 'A') + "); color:red", false},
            "  style=\"\n    width:10px;\n    " + std::string(" background:url(data:image/png;base64,") +
                std::string(90, 'A') + ");\n     color:red\n  \"\n"},
       }) {
    EXPECT_EQ(formatAttr("  ", c.a), c.want) << c.what;
  }
}

TEST(ParseOpenTag, NameAttributesAndTail) {
  // Both alt and hidden end up with an empty value, and only the bare flag tells them apart, so
  // that alt=\"\" can be written back with its quotes.
  auto t = parseOpenTag("<img src=\"a.png\" alt=\"\" hidden data-x=\"1 2\"/>after</b>");
  ASSERT_TRUE(t);
  EXPECT_EQ(t->name, "img");
  ASSERT_EQ(t->attrs.size(), 4u);
  EXPECT_EQ(t->attrs[0].name, "src");
  EXPECT_EQ(t->attrs[0].value, "a.png");
  EXPECT_EQ(t->attrs[1].name, "alt");
  EXPECT_EQ(t->attrs[1].value, "");
  EXPECT_FALSE(t->attrs[1].bare);
  EXPECT_EQ(t->attrs[2].name, "hidden");
  EXPECT_TRUE(t->attrs[2].bare);
  EXPECT_EQ(t->attrs[3].value, "1 2");
  EXPECT_EQ(t->tail, "/>after</b>");

  // The ">" directly after a bare name ends both the name and the tag.
  auto bareEnd = parseOpenTag("<input disabled>");
  ASSERT_TRUE(bareEnd);
  ASSERT_EQ(bareEnd->attrs.size(), 1u);
  EXPECT_TRUE(bareEnd->attrs[0].bare);
  EXPECT_EQ(bareEnd->tail, ">");

  // A tag without attributes parses well; it is formatTag that then leaves such a line alone.
  auto none = parseOpenTag("<br>");
  ASSERT_TRUE(none);
  EXPECT_EQ(none->name, "br");
  EXPECT_TRUE(none->attrs.empty());

  // These fail for different reasons: no name right after "<", no closing ">", a value without
  // double quotes, a quote that is never closed, and an "=" without a name.
  for (const char* bad : {"<", "< a>", "<>", "<a", "<a b=\"c\"", "<a b='c'>", "<a b=c>", "<a b=\"c>", "<a =\"c\">"}) {
    EXPECT_FALSE(parseOpenTag(bad)) << bad;
  }
}

TEST(StyleDecls, SplitsOnlyAtTopLevelSemicolons) {
  struct row {
    std::string style;
    std::vector<std::string> want;
  };
  // Joining the wanted pieces of a row gives its input back, blanks included. In the mask row the
  // depth goes to 2 at the inner parenthesis and is back at 0 only after "))", so the two ";"
  // inside are passed over. In the "&amp;;" row the first ";" ends the reference and the second
  // the declaration. The last row never closes its parenthesis and so stays in one piece.
  for (const row& c : std::vector<row>{
           {"", {}},
           {"a:1", {"a:1"}},
           {"a:1;b:2", {"a:1;", "b:2"}},
           {" a:1; b:2;", {" a:1;", " b:2;"}},
           {"background:url(data:image/svg+xml;utf8,%3Csvg%3E);color:red",
            {"background:url(data:image/svg+xml;utf8,%3Csvg%3E);", "color:red"}},
           {"mask:url(data:a;b,(c;d));x:y", {"mask:url(data:a;b,(c;d));", "x:y"}},
           {"font-family:&quot;A;B&quot;, serif; color:red", {"font-family:&quot;A;B&quot;, serif;", " color:red"}},
           {"font-family:&quot;Inter&quot;;color:red", {"font-family:&quot;Inter&quot;;", "color:red"}},
           {"content:&#59;x;a:b", {"content:&#59;x;", "a:b"}},
           {"content:&amp;;a:b", {"content:&amp;;", "a:b"}},
           {"font-family:'A;B';x:y", {"font-family:'A;B';", "x:y"}},
           // "&quot;" inside a single quote neither opens nor closes a double quote.
           {"content:'&quot;;';x:y", {"content:'&quot;;';", "x:y"}},
           // A single quote inside a double quote is text.
           {"content:&quot;it's;&quot;;x:y", {"content:&quot;it's;&quot;;", "x:y"}},
           {"a:(b;c", {"a:(b;c"}},
       }) {
    EXPECT_EQ(splitStyleDecls(c.style), c.want) << c.style;
  }
}

}  // namespace
}  // namespace vantle::execute
