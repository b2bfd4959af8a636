#include "assets/svg.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace vantle::assets {
namespace {

using ::testing::HasSubstr;

constexpr std::string_view kNS = R"(xmlns="http://www.w3.org/2000/svg")";

// An SVG root with the SVG namespace around body.
std::string svg(std::string_view body, std::string_view rootAttrs = R"(width="10" height="10")") {
  return fmt::format("<svg {} {}>{}</svg>", kNS, rootAttrs, body);
}

// The refusal reason of Inspect ("" when it accepts), checking that a refusal is ErrUnsafeSVG
// with its fixed text in front.
std::string reason(std::string_view data) {
  auto got = Inspect(data);
  if (got) return "";
  const std::string text = got.error().Text();
  EXPECT_TRUE(base::Is(got.error(), ErrUnsafeSVG)) << text;
  const std::string prefix = ErrUnsafeSVG.Text() + ": ";
  EXPECT_TRUE(text.starts_with(prefix)) << text;
  return text.starts_with(prefix) ? text.substr(prefix.size()) : text;
}

bool notImage(std::string_view data) {
  auto got = Inspect(data);
  return !got && base::Is(got.error(), ErrNotImage) && !base::Is(got.error(), ErrUnsafeSVG);
}

TEST(InspectSVG, NeedsTheSVGNamespaceOnItsRoot) {
  EXPECT_TRUE(notImage(R"(<svg width="10" height="10"></svg>)"));
  EXPECT_TRUE(notImage(R"(<svg xmlns="http://www.w3.org/1999/xhtml"/>)"));
  EXPECT_TRUE(notImage(fmt::format("<g {}/>", kNS)));
  EXPECT_TRUE(notImage(fmt::format("<s:svg xmlns:s=\"urn:other\"/>")));
  auto ok = Inspect(svg(""));
  ASSERT_TRUE(ok) << ok.error().Text();
  EXPECT_EQ(ok->Ext, "svg");
  // A prefixed root in the SVG namespace is the same element.
  EXPECT_TRUE(Inspect(R"(<s:svg xmlns:s="http://www.w3.org/2000/svg"/>)"));
}

TEST(InspectSVG, IsNotAnImageWhenTheXMLIsNot) {
  for (std::string data : {
           std::string(""),
           std::string("hello"),
           std::string("<svg xmlns=\"http://www.w3.org/2000/svg\">"),
           svg("&nbsp;"),
           svg("<g fill=\"&custom;\"/>"),
           "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>" + svg(""),
           "<?xml version=\"1.0\" encoding=\"windows-1252\"?>" + svg(""),
           std::string("BM\x3a\0\0\0", 6),
       }) {
    EXPECT_TRUE(notImage(data)) << data;
  }
  EXPECT_TRUE(Inspect("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + svg("&amp;&#169;")));
}

TEST(InspectSVG, MeasuresFromWidthHeightAndViewBox) {
  struct Case {
    std::string attrs;
    double w, h;
  } cases[] = {
      {R"(width="100%" viewBox="0 0 24 24")", 24, 24},
      {R"(width="48" viewBox="0 0 24 12")", 48, 24},
      {R"(height="48" viewBox="0 0 24 12")", 96, 48},
      {R"(width="10" height="20" viewBox="0 0 24 12")", 10, 20},
      {R"(viewBox="0,0,64,32")", 64, 32},
      {R"(width=" 12px " height="7.5")", 12, 7.5},
      {R"(width="2em" height="20")", 300, 300},
      {R"(width="-5" height="20")", 300, 300},
      {R"(viewBox="0 0 24")", 300, 300},
      {R"(viewBox="0 0 0 24")", 300, 300},
      {"", 300, 300},
      {R"(width="200000" height="50000")", 100000, 25000},
      {R"(width="1e9" height="1")", 100000, 1},
  };
  for (const Case& c : cases) {
    auto got = Inspect(svg("", c.attrs));
    ASSERT_TRUE(got) << c.attrs << ": " << got.error().Text();
    EXPECT_DOUBLE_EQ(got->Width, c.w) << c.attrs;
    EXPECT_DOUBLE_EQ(got->Height, c.h) << c.attrs;
  }
  // A later duplicate wins; namespaced attributes do not count.
  auto dup = Inspect(fmt::format(R"(<svg {} xmlns:x="urn:x" width="5" width="8" height="9" x:height="70"/>)", kNS));
  ASSERT_TRUE(dup);
  EXPECT_EQ(dup->Width, 8);
  EXPECT_EQ(dup->Height, 9);
  // A side that overflows is not an image.
  EXPECT_TRUE(notImage(svg("", R"(width="1e308" viewBox="0 0 1e-300 1")")));
}

TEST(InspectSVG, LengthReadsPlainNumbersOnly) {
  struct Case {
    std::string in;
    double want;
  } cases[] = {{"12", 12}, {" 12px ", 12}, {"+3.5", 3.5}, {"1e2", 100}, {"12pt", 0},  {"50%", 0},
               {"-1", 0},  {"0", 0},        {"inf", 0},    {"NaN", 0},  {"1e400", 0}, {"", 0},
               {"px", 0},  {"1 2", 0}};
  for (const Case& c : cases) EXPECT_EQ(length(c.in), c.want) << c.in;
}

TEST(InspectSVG, AllowsOnlyLinksInsideTheFile) {
  struct Case {
    std::string href;
    bool ok;
  } cases[] = {
      {"data:image/png;base64,iVBORw0KGgo=", true},
      {"data:image/jpeg,xyz", true},
      {"data:image/webp;base64,UklGRg==", true},
      {"#shape", true},
      {"", true},
      {"   ", true},
      {"  #shape  ", true},
      {"DATA:IMAGE/PNG;base64,iVBORw0KGgo=", false},
      {"data:image/PNG;base64,iVBORw0KGgo=", false},
      {"data:image/svg+xml;base64,PHN2Zz4=", false},
      {"data:image/pngx;base64,AA==", false},
      {"https://example.test/a.png", false},
      {"//example.test/a.png", false},
      {"picture.png", false},
      {"javascript:alert(1)", false},
  };
  for (const Case& c : cases) {
    for (std::string attr : {"href", "xlink:href", "HREF"}) {
      const std::string data = fmt::format(R"(<svg {} xmlns:xlink="http://www.w3.org/1999/xlink"><image {}="{}"/></svg>)",
                                           kNS, attr, c.href);
      EXPECT_EQ(reason(data), c.ok ? "" : "a link outside the file") << attr << "=" << c.href;
    }
  }
}

TEST(InspectSVG, RefusesWithItsReason) {
  struct Case {
    std::string name;
    std::string data;
    std::string reason;
  } cases[] = {
      {"onload", svg("", R"~(onload="alert(1)")~"), "the event handler onload"},
      {"ONCLICK in a namespace", svg(R"(<g xmlns:e="urn:e" e:ONCLICK="x"/>)"), "the event handler ONCLICK"},
      {"script", svg("<script>alert(1)</script>"), "the <script> element"},
      {"foreignObject", svg("<foreignObject/>"), "the <foreignObject> element"},
      {"handler", svg("<handler/>"), "the <handler> element"},
      {"XHTML div", svg(R"(<div xmlns="http://www.w3.org/1999/xhtml"/>)"), "the HTML or MathML element <div>"},
      {"MathML", svg(R"(<m:math xmlns:m="http://www.w3.org/1998/Math/MathML"/>)"), "the HTML or MathML element <math>"},
      {"xml:base", svg(R"(<g xml:base="http://example.test/"/>)"), "xml:base"},
      {"DOCTYPE with internal subset",
       R"(<!DOCTYPE svg [<!ENTITY x "y">]>)" + svg(""), "a DOCTYPE with declarations"},
      {"other declaration", "<!ELEMENT svg ANY>" + svg(""), "a DOCTYPE with declarations"},
      {"DOCTYPE after the root", svg("<!DOCTYPE svg>"), "a DOCTYPE with declarations"},
      {"xml-stylesheet",
       R"(<?xml-stylesheet href="http://example.test/s.css"?>)" + svg(""),
       "the processing instruction <?xml-stylesheet?>"},
      {"xml declaration after the root", svg("<?xml version=\"1.0\"?>"), "the processing instruction <?xml?>"},
      {"animate xlink:href", svg(R"(<animate attributeName="xlink:href" to="https://x"/>)"),
       "an animation of xlink:href"},
      {"set onclick", svg(R"(<set attributeName=" onClick " to="x"/>)"), "an animation of onClick"},
      {"animateTransform base", svg(R"(<animateTransform attributeName="xml:base"/>)"), "an animation of xml:base"},
      {"no namespace", svg(R"(<g xmlns=""><rect/></g>)"), "the element <g> outside <metadata>"},
  };
  for (const Case& c : cases) EXPECT_EQ(reason(c.data), c.reason) << c.name;
  // An animation of a harmless attribute stays.
  EXPECT_EQ(reason(svg(R"(<animate attributeName="opacity" from="0" to="1"/>)")), "");
}

TEST(InspectSVG, RefusesInDocumentOrder) {
  // The DOCTYPE comes first, so its refusal wins over the entity it would have defined.
  EXPECT_EQ(reason(R"(<!DOCTYPE svg [<!ENTITY x "y">]>)" + svg("&x;")), "a DOCTYPE with declarations");
  // A refusal before a syntax error is still a refusal.
  EXPECT_EQ(reason(fmt::format("<svg {}><script/><g>", kNS)), "the <script> element");
  EXPECT_TRUE(notImage(fmt::format("<svg {}><g>&x;<script/></g></svg>", kNS)));
}

TEST(InspectSVG, AllowsForeignMarkupOnlyInMetadataAndEditorNamespaces) {
  const std::string rdf = R"(<rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#" xmlns:dc="http://purl.org/dc/elements/1.1/"><dc:title>T</dc:title></rdf:RDF>)";
  EXPECT_EQ(reason(svg("<metadata>" + rdf + "</metadata>")), "");
  EXPECT_EQ(reason(svg(rdf)), "the element <RDF> outside <metadata>");
  // Once metadata closes, foreign elements are refused again.
  EXPECT_EQ(reason(svg("<metadata/>" + rdf)), "the element <RDF> outside <metadata>");
  EXPECT_EQ(reason(svg("<metadata><g>" + rdf + "</g></metadata><g>" + rdf + "</g>")),
            "the element <RDF> outside <metadata>");
  // Inside metadata the other rules still hold.
  EXPECT_EQ(reason(svg(R"(<metadata><div xmlns="http://www.w3.org/1999/xhtml"/></metadata>)")),
            "the HTML or MathML element <div>");
  const std::string editors = fmt::format(
      R"(<svg {} xmlns:inkscape="http://www.inkscape.org/namespaces/inkscape" xmlns:sodipodi="http://sodipodi.sourceforge.net/DTD/sodipodi-0.dtd"><sodipodi:namedview inkscape:zoom="1"><inkscape:page/></sodipodi:namedview><g><inkscape:grid/></g></svg>)",
      kNS);
  EXPECT_EQ(reason(editors), "");
}

// n attributes a0="1" ... on one element.
std::string manyAttrs(int n, std::string_view value = "1") {
  std::string out;
  for (int i = 0; i < n; ++i) out += fmt::format(" a{}=\"{}\"", i, value);
  return out;
}

TEST(InspectSVG, CountsAttributesBeforeReading) {
  EXPECT_EQ(reason(svg("<g" + manyAttrs(256) + "/>")), "");
  EXPECT_EQ(reason(svg("<g" + manyAttrs(257) + "/>")), "an element with more than 256 attributes");
  // The raw scan comes first: the XML reader would have stopped at the entity before the tag.
  EXPECT_EQ(reason(svg("&bad;<g" + manyAttrs(257) + "/>")), "an element with more than 256 attributes");
  // "=" inside quoted values does not count, in either kind of quotes.
  EXPECT_EQ(reason(svg("<g a=\"" + std::string(300, '=') + "\" b='" + std::string(300, '=') + "'/>")), "");
  // Nor in comments or CDATA sections.
  EXPECT_EQ(reason(svg("<!--" + manyAttrs(300) + "--><style><![CDATA[" + std::string(300, '=') + "]]></style>")), "");
  // A tag cut off by the end of input is counted too.
  EXPECT_FALSE(checkSVGTags("<a" + manyAttrs(257)));
}

TEST(InspectSVG, LimitsNestingAndElements) {
  auto nested = [](int levels) {
    std::string open, close;
    for (int i = 1; i < levels; ++i) {
      open += "<g>";
      close += "</g>";
    }
    return svg(open + close);
  };
  EXPECT_EQ(reason(nested(256)), "");
  EXPECT_EQ(reason(nested(257)), "elements nested more than 256 deep");
  std::string many;
  for (int i = 1; i < 100000; ++i) many += "<g/>";
  EXPECT_EQ(reason(svg(many)), "");
  EXPECT_EQ(reason(svg(many + "<g/>")), "more than 100000 elements");
}

TEST(InspectSVG, RefusesLoadsThroughCSS) {
  struct Case {
    std::string name;
    std::string body;
    bool ok;
  } cases[] = {
      {"fill url(#g)", R"~(<rect fill="url(#g)"/>)~", true},
      {"style attribute with a fragment", R"~(<rect style="fill: URL( '#g' )"/>)~", true},
      {"style element with a data address",
       R"~(<style>rect { background: url("data:image/png;base64,AA==") }</style>)~", true},
      {"plain style element", "<style><![CDATA[rect { fill: red }]]></style>", true},
      {"fill from another file", R"~(<rect fill="url(https://example.test/p.svg#g)"/>)~", false},
      {"style attribute url", R"~(<rect style="background:url(x.png)"/>)~", false},
      {"style element url", R"~(<style>rect { background: url(http://example.test/x.png) }</style>)~", false},
      {"url in capitals", R"(<style>rect { background: URL(x.png) }</style>)", false},
      {"escaped url", R"(<style>rect { background: u\72l(x.png) }</style>)", false},
      {"url across a CDATA boundary", "<style>rect { background: ur<![CDATA[l(x.png) }]]></style>", false},
      {"import", R"(<style>@import "http://example.test/s.css";</style>)", false},
      {"import in capitals", R"(<style>@IMPORT url(#x);</style>)", false},
      {"font face", R"(<style>@font-face { font-family: f; src: url('f.woff') }</style>)", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(reason(svg(c.body)), c.ok ? "" : "a link outside the file") << c.name;
  }
}

TEST(InspectSVG, LoadsNoOutsideDTD) {
  // A listener the DOCTYPE points at: reading the file must never connect to it.
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
  ASSERT_GE(fd, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(::listen(fd, 4), 0);
  socklen_t len = sizeof addr;
  ASSERT_EQ(::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len), 0);
  const int port = ntohs(addr.sin_port);

  const std::string data = fmt::format(
      R"(<?xml version="1.0"?><!DOCTYPE svg PUBLIC "-//W3C//DTD SVG 1.1//EN" "http://127.0.0.1:{}/svg11.dtd">)", port) +
      svg("<g/>");
  // Refused as well: whatever reads the file later must find no address to call out to.
  auto got = Inspect(data);
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().Text(), "the SVG uses features Vantle does not accept: a DOCTYPE naming an outside DTD");
  EXPECT_EQ(::accept(fd, nullptr, nullptr), -1);
  EXPECT_TRUE(errno == EAGAIN || errno == EWOULDBLOCK);
  ::close(fd);
}

TEST(InspectSVG, AcceptsOnlyTheW3CDTDs) {
  struct Case {
    std::string doctype;
    bool accepted;
  } cases[] = {
      {"<!DOCTYPE svg>", true},
      {R"(<!DOCTYPE svg PUBLIC "-//W3C//DTD SVG 1.1//EN" "http://www.w3.org/Graphics/SVG/1.1/DTD/svg11.dtd">)", true},
      {"<!DOCTYPE svg PUBLIC '-//W3C//DTD SVG 20010904//EN'\n  'http://www.w3.org/TR/2001/REC-SVG-20010904/DTD/svg10.dtd'>", true},
      {R"(<!DOCTYPE svg SYSTEM "http://www.w3.org/Graphics/SVG/1.1/DTD/svg11.dtd">)", true},
      {R"(<!DOCTYPE svg SYSTEM "http://evil.example/svg11.dtd">)", false},
      {R"(<!DOCTYPE svg PUBLIC "-//W3C//DTD SVG 1.1//EN" "https://evil.example/Graphics/SVG/1.1/DTD/svg11.dtd">)", false},
      {R"(<!DOCTYPE svg SYSTEM "file:///etc/passwd">)", false},
      {R"(<!DOCTYPE svg SYSTEM "svg11.dtd">)", false},
      {R"(<!DOCTYPE svg PUBLIC "http://www.w3.org/Graphics/SVG/1.1/DTD/svg11.dtd">)", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(reason(c.doctype + svg("")), c.accepted ? "" : "a DOCTYPE naming an outside DTD") << c.doctype;
  }
}

TEST(InspectSVG, RefusesOversizedFilesBeforeReading) {
  std::string big = svg("");
  big.insert(big.size() - 6, MaxSize - big.size() + 1, ' ');
  ASSERT_EQ(big.size(), MaxSize + 1);
  auto got = Inspect(big);
  ASSERT_FALSE(got);
  EXPECT_TRUE(base::Is(got.error(), ErrTooLarge));
  EXPECT_EQ(got.error().Text(), "image is larger than 20 MB");
  big.erase(big.size() - 7, 1);
  EXPECT_TRUE(Inspect(big));
}

}  // namespace
}  // namespace vantle::assets
