/*
 * Feeds small in-memory documents to the pull reader and checks the whole token stream or the
 * error it ends in. The helper flattens each token to one line of text, so a test can compare
 * order, namespaces and content in a single vector. It stops at the first error, which is
 * therefore the last line of its result. The check that an error repeats needs further calls after
 * a failure, so it drives a reader directly.
 */
#include "assets/xml_reader.h"

#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace vantle::assets {
namespace {

using ::testing::HasSubstr;

// Every token of data as a short line, or the reader's error as "error: ...".
std::vector<std::string> tokens(std::string_view data) {
  xmlReader r(data);
  // One token serves every call, so each case below must copy what it needs into out before the
  // next call overwrites it.
  xmlToken tok;
  std::vector<std::string> out;
  // The cap turns a reader that never reaches its end or an error into a failed comparison instead
  // of a hanging test. The end token uses up one of the 1000 calls too.
  for (int guard = 0; guard < 1000; ++guard) {
    auto st = r.Next(tok);
    if (!st) {
      out.push_back("error: " + st.error().Text());
      return out;
    }
    switch (tok.kind) {
      case xmlKind::end:
        // The end adds no line, so the last line of a good document is its last real token; tests
        // that look only at back() rely on this.
        return out;
      case xmlKind::startElement: {
        std::string line = "start {" + tok.name.space + "}" + tok.name.local;
        // Attributes are printed in the order the reader stored them, so the expected lines fix
        // that order as well.
        for (const auto& a : tok.attrs) line += " {" + a.name.space + "}" + a.name.local + "=" + a.value;
        out.push_back(line);
        break;
      }
      case xmlKind::endElement:
        out.push_back("end {" + tok.name.space + "}" + tok.name.local);
        break;
      case xmlKind::charData:
        out.push_back("text " + tok.text);
        break;
      case xmlKind::comment:
        out.push_back("comment " + tok.text);
        break;
      case xmlKind::procInst:
        // The text keeps the blank that follows the target, which is why the expected XML
        // declaration line has two blanks after "pi xml".
        out.push_back("pi " + tok.target + " " + tok.text);
        break;
      case xmlKind::directive:
        out.push_back("directive " + tok.text);
        break;
    }
  }
  out.push_back("too many tokens");
  return out;
}

TEST(XMLReader, ResolvesNamespacesInScope) {
  // The default namespace reaches elements but not unprefixed attributes: d="2" stays {}d although
  // urn:d is in scope. A declaration already applies to the tag that carries it, as the inner c
  // shows by landing in urn:e.
  EXPECT_EQ(tokens(R"(<a xmlns="urn:d" xmlns:x="urn:x"><x:b x:c="1" d="2" xml:base="u" y:e="3"/><c xmlns="urn:e"/></a><x:f/>)"),
            (std::vector<std::string>{
                "start {urn:d}a {}xmlns=urn:d {xmlns}x=urn:x",
                "start {urn:x}b {urn:x}c=1 {}d=2 {http://www.w3.org/XML/1998/namespace}base=u {y}e=3",
                "end {urn:x}b",
                "start {urn:e}c {}xmlns=urn:e",
                "end {urn:e}c",
                "end {urn:d}a",
                // Outside a, x is no longer declared: it stands for itself.
                "start {x}f",
                "end {x}f",
            }));
}

TEST(XMLReader, ReadsEveryKindOfToken) {
  // The line break after the declaration is a text token of its own, and the CDATA section is not
  // merged with the text before it. In the attribute, &#65; and &#x42; are A and B, giving <AB"
  // once the entities are replaced.
  EXPECT_EQ(tokens("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<!DOCTYPE svg PUBLIC \"-//W3C//DTD SVG 1.1//EN\" "
                   "\"http://x/svg.dtd\"><!-- note --><r a='&lt;&#65;&#x42;&quot;'>x &amp; y<![CDATA[<&>]]></r>"),
            (std::vector<std::string>{
                "pi xml  version=\"1.0\" encoding=\"utf-8\"",
                "text \n",
                "directive DOCTYPE svg PUBLIC \"-//W3C//DTD SVG 1.1//EN\" \"http://x/svg.dtd\"",
                "comment  note ",
                "start {}r {}a=<AB\"",
                "text x & y",
                "text <&>",
                "end {}r",
            }));
  // An internal subset with its own markup, quoted ">" and an inner comment stays one directive.
  EXPECT_EQ(tokens("<!DOCTYPE x [<!ENTITY e \"a>b\"><!-- c -->]><x/>"),
            (std::vector<std::string>{"directive DOCTYPE x [<!ENTITY e \"a>b\"> ]", "start {}x", "end {}x"}));
}

TEST(XMLReader, RefusesWhatIsNotWellFormed) {
  struct Case {
    std::string name;
    std::string data;
    std::string error;
  } cases[] = {
      {"undefined entity", "<a>&nbsp;</a>", "invalid character entity"},
      {"entity in attribute", "<a b=\"&x;\"/>", "invalid character entity"},
      {"entity without semicolon", "<a>&amp</a>", "invalid character entity"},
      {"bad character reference", "<a>&#xZZ;</a>", "invalid character entity"},
      {"reference to a non-character", "<a>&#0;</a>", "invalid character entity"},
      {"unquoted attribute", "<a b=1/>", "unquoted or missing attribute value"},
      {"attribute without value", "<a b/>", "attribute name without ="},
      {"< in attribute", "<a b=\"<\"/>", "unescaped < inside quoted string"},
      {"mismatched end", "<a><b></a></b>", "element <b> closed by </a>"},
      {"end without start", "<a/></b>", "unexpected end element </b>"},
      {"unclosed element", "<a><b/>", "unexpected EOF"},
      {"cut inside a tag", "<a b=\"1\"", "unexpected EOF"},
      {"no name", "< a/>", "expected element name after <"},
      {"two colons", "<a:b:c/>", "expected element name after <"},
      {"invalid UTF-8", "<a>\xff</a>", "invalid UTF-8"},
      {"control character", std::string("<a>\x01</a>"), "illegal character code"},
      {"double dash in comment", "<!-- a -- b --><a/>", "\"--\" not allowed in comments"},
      {"unterminated CDATA", "<a><![CDATA[x</a>", "unexpected EOF"},
      {"other encoding", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a/>", "encoding \"ISO-8859-1\""},
      {"encoding with blanks around =", "<?xml version='1.0' encoding = 'latin1' ?><a/>", "encoding \"latin1\""},
      {"other version", "<?xml version=\"1.1\"?><a/>", "unsupported version \"1.1\""},
  };
  for (const Case& c : cases) {
    // Tokens read before the failure stay in got, so only its last line is compared. The check for
    // an empty result must abort the test, because back() on an empty vector is undefined.
    auto got = tokens(c.data);
    ASSERT_FALSE(got.empty()) << c.name;
    // Holds for the whole table only because no case contains a line break; a new multi-line case
    // would need its own line number.
    EXPECT_THAT(got.back(), HasSubstr("error: xml syntax error on line 1: ")) << c.name;
    EXPECT_THAT(got.back(), HasSubstr(c.error)) << c.name;
  }
}

TEST(XMLReader, AcceptsUTF8InAnyCaseAndRepeatsItsError) {
  for (std::string enc : {"UTF-8", "utf-8", "Utf-8"}) {
    auto got = tokens("<?xml version=\"1.0\" encoding=\"" + enc + "\"?><a/>");
    EXPECT_EQ(got.back(), "end {}a") << enc;
  }
  xmlReader r("<a>&bad;</a>");
  xmlToken tok;
  // The first call must succeed with the start of a, so that the failure comes from the entity on
  // the second call.
  ASSERT_TRUE(r.Next(tok));
  auto first = r.Next(tok);
  ASSERT_FALSE(first);
  auto again = r.Next(tok);
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().Text(), first.error().Text());
}

TEST(XMLReader, CountsLinesInErrors) {
  EXPECT_EQ(tokens("<a>\n\n<b></a>").back(), "error: xml syntax error on line 3: element <b> closed by </a>");
}

}  // namespace
}  // namespace vantle::assets
