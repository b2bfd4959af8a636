/*
 * Runs mapHTMLPage on small pages and compares the nodes it returns with expected JSON;
 * importedImageURL is also tested directly with a table of addresses. The numbered helper supplies
 * ids and the page address, and bodyOf goes on to cut away the page frame and the ids, so its
 * callers state only the children. Tests that look at ids, errors or single members call
 * mapHTMLPage themselves.
 */
#include "execute/html/html_map.h"

#include <string>

#include <gtest/gtest.h>

#include "doc/doc_testing.h"
#include "execute/html/html_image_url.h"

namespace vantle::execute {
namespace {

using doc::testing::JSON;
using doc::testing::Text;

// Ids numbered in the order they are given out.
htmlMapping numbered(std::string pageURL = "") {
  // The counter sits behind a shared_ptr because std::function copies its callable: copies of
  // newID then go on counting together and can't give two nodes the same id. It is raised before
  // use, so the first id is n1.
  auto next = std::make_shared<int>(0);
  return {.newID = [next] { return "n" + std::to_string(++*next); }, .pageURL = std::move(pageURL)};
}

// Ids depend on how many nodes were made before, so they are erased in place at each level; a node
// without children ends the recursion.
void dropIDs(json::Value& node) {
  node.Erase("id");
  if (json::Value* kids = node.Find("children")) {
    for (json::Value& k : kids->Items()) dropIDs(k);
  }
}

// The children the body maps to, without their ids, as compact JSON.
std::string bodyOf(std::string_view html, std::string pageURL = "") {
  auto frame = mapHTMLPage(html, numbered(std::move(pageURL)));
  EXPECT_TRUE(frame.has_value()) << (frame ? "" : frame.error().Text());
  // EXPECT_TRUE records the failure and goes on, so this return keeps a missing frame from being
  // dereferenced below. The empty string also differs from [], which a body without elements
  // gives.
  if (!frame) return "";
  json::Value kids = frame->Get("children");
  for (json::Value& k : kids.Items()) dropIDs(k);
  return Text(kids);
}

TEST(HTMLMap, ElementsMapToNodes) {
  struct Case {
    const char* html;
    const char* children;  // expected, ids left out
  };
  // Inline styles replace defaults: the h3 takes 24 from the third heading size but red from its
  // style, and the last div's 40px replaces hug. That div is filled with its background, not its
  // color, and the blue doesn't reach the paragraph inside. Text elements that are blank after
  // trimming, such as the link holding one space, give no node, while an empty div still gives a
  // frame.
  const Case cases[] = {
      {"<h1>Title</h1><h3 style='color: red'>Sub</h3><h6>Six</h6>",
       R"([{"type":"text","name":"Title","content":"Title","fontSize":32,"fontWeight":"700","fill":"#111111"},
           {"type":"text","name":"Sub","content":"Sub","fontSize":24,"fontWeight":"700","fill":"red"},
           {"type":"text","name":"Six","content":"Six","fontSize":16,"fontWeight":"700","fill":"#111111"}])"},
      {"<a href='/x'>Go  <b>on</b></a><a>plain</a><a href='#'> </a>",
       R"([{"type":"text","name":"Go on","content":"Go on","fontSize":16,"fill":"#2563eb","underline":true,"href":"/x"},
           {"type":"text","name":"plain","content":"plain","fontSize":16,"fill":"#2563eb","underline":true}])"},
      {"<p>one<br>  <strong>two</strong></p><span>style</span><p style='width: 200px'>w</p><em></em>",
       R"([{"type":"text","name":"one two","content":"one two","fontSize":16,"fill":"#333333"},
           {"type":"text","name":"style","content":"style","fontSize":16,"fill":"#333333"},
           {"type":"text","name":"w","content":"w","fontSize":16,"fill":"#333333","width":200,"textGrowth":"fixed-width"}])"},
      {"<div>Hi<b>there</b></div>",
       R"([{"type":"frame","name":"frame","layout":"vertical","gap":8,"width":"fill","height":"hug","children":[
             {"type":"text","name":"Hi","content":"Hi","fontSize":16,"fill":"#333333","width":"fill"},
             {"type":"frame","name":"frame","layout":"vertical","gap":8,"width":"fill","height":"hug","children":[
               {"type":"text","name":"there","content":"there","fontSize":16,"fill":"#333333","width":"fill"}]}]}])"},
      {"<div></div><section><script>x()</script><style>p{}</style><svg><path/></svg></section>",
       R"([{"type":"frame","name":"frame","layout":"vertical","gap":8,"width":"fill"},
           {"type":"frame","name":"frame","layout":"vertical","gap":8,"width":"fill"}])"},
      {"<img><img src='https://x.test/a.png' style='border-radius: 4px'><img src='https://x.test/b.png' style='background-color: #fff'>",
       R"([{"type":"rectangle","name":"rectangle","fill":"#e5e7eb","width":480,"height":270,"cornerRadius":8},
           {"type":"rectangle","name":"rectangle","fill":{"type":"image","url":"https://x.test/a.png","mode":"cover"},"width":480,"height":270,"cornerRadius":4},
           {"type":"rectangle","name":"rectangle","fill":"#fff","width":480,"height":270,"cornerRadius":8}])"},
      {"<button>Buy <i>now</i></button><button style='color: white'></button>",
       R"([{"type":"frame","name":"frame","layout":"horizontal","alignItems":"center","justifyContent":"center","fill":"#2563eb",
            "cornerRadius":8,"padding":12,"width":"hug","height":"hug","children":[
              {"type":"text","name":"Buy now","content":"Buy now","fontSize":15,"fill":"#ffffff"}]},
           {"type":"frame","name":"frame","layout":"horizontal","alignItems":"center","justifyContent":"center","fill":"white",
            "cornerRadius":8,"padding":12,"width":"hug","height":"hug"}])"},
      {"<div style='color: blue; background-color: #eee; opacity: 0.5; height: 40px'><p>x</p></div>",
       R"([{"type":"frame","name":"frame","layout":"vertical","gap":8,"width":"fill","height":40,"fill":"#eee","opacity":0.5,"children":[
             {"type":"text","name":"x","content":"x","fontSize":16,"fill":"#333333"}]}])"},
  };
  for (const Case& c : cases) {
    // The expected text is parsed and printed again, so line breaks and indents in the literals
    // don't count.
    EXPECT_EQ(bodyOf(c.html), Text(JSON(c.children))) << c.html;
  }
}

TEST(HTMLMap, FlexAndGap) {
  struct Case {
    const char* style;
    const char* layout;
    double gap;
  };
  // Without a flex display the div stays vertical with the default gap of 8, whatever gap or
  // flex-direction says. Among the flex rows, 6 without a unit counts as pixels, 2em can't be read
  // and so leaves 8, and column-reverse is vertical like column.
  const Case cases[] = {
      {"display: flex; gap: 12px", "horizontal", 12},
      {"display: inline-flex; gap: 6", "horizontal", 6},
      {"display: flex; flex-direction: column; gap: 12px", "vertical", 12},
      {"display: flex; gap: 2em", "horizontal", 8},
      {"display: block; gap: 12px", "vertical", 8},
      {"flex-direction: row; gap: 20px", "vertical", 8},
      {"display: flex; flex-direction: column-reverse", "vertical", 8},
  };
  for (const Case& c : cases) {
    auto frame = mapHTMLPage(fmt::format("<div style='{}'><p>a</p></div>", c.style), numbered());
    ASSERT_TRUE(frame.has_value());
    json::Value div = frame->Get("children").At(0);
    EXPECT_EQ(div.Get("layout").AsString(), c.layout) << c.style;
    EXPECT_EQ(div.Get("gap"), json::Value(c.gap)) << c.style;
  }
}

TEST(HTMLMap, PageFrameAndFragment) {
  // A whole page and the same content as a fragment give the same frame; bare text right in
  // the body is dropped.
  const std::string page =
      "<!doctype html><html><head><title>T</title><style>h1{color:red}</style></head>"
      "<body>loose text<h1>Hello</h1></body></html>";
  auto frame = mapHTMLPage(page, numbered());
  ASSERT_TRUE(frame.has_value());
  // The ids are kept here and show the order: the page frame takes n1 before its heading takes n2.
  // The heading stays #111111 although the page's style sheet says red.
  EXPECT_EQ(Text(*frame),
            Text(JSON(R"({"type":"frame","id":"n1","name":"Imported Page","layout":"vertical","gap":8,
                          "width":1280,"height":"hug","padding":24,"clip":true,"children":[
                            {"type":"text","id":"n2","name":"Hello","content":"Hello","fontSize":32,
                             "fontWeight":"700","fill":"#111111"}]})")));
  EXPECT_EQ(bodyOf("loose text<h1>Hello</h1>"), bodyOf(page));
  EXPECT_EQ(bodyOf("just a word"), "[]");
}

TEST(HTMLMap, Refusals) {
  // A frameset takes the place of the body in HTML5 parsing, so this page parses but leaves
  // nothing to map.
  auto frames = mapHTMLPage("<html><frameset><frame src=a></frameset></html>", numbered());
  ASSERT_FALSE(frames.has_value());
  EXPECT_EQ(frames.error().Text(), "html has no body");

  std::string deep;
  for (int i = 0; i < 300; ++i) deep += "<div>";
  auto nested = mapHTMLPage(deep + "x", numbered());
  ASSERT_FALSE(nested.has_value());
  EXPECT_EQ(nested.error().Text(), "parse html: elements nested deeper than 256 levels");

  // Far deeper pages are refused before they are parsed at all.
  std::string hostile;
  for (int i = 0; i < 100000; ++i) hostile += "<b>";
  auto slow = mapHTMLPage(hostile, numbered());
  ASSERT_FALSE(slow.has_value());
  EXPECT_EQ(slow.error().Text(), "parse html: elements nested deeper than 256 levels");

  // Long flat pages with unclosed list items and paragraphs are fine.
  std::string flat = "<ul>";
  // A new li closes the open paragraph and the item before it, so these 6000 start tags stay only
  // a few levels deep. A depth check that merely counted unclosed tags would refuse the list.
  for (int i = 0; i < 3000; ++i) flat += "<li>item<p>para";
  EXPECT_TRUE(mapHTMLPage(flat + "</ul>", numbered()).has_value());
}

TEST(HTMLImageURL, KeepsWebAndDataAddressesOnly) {
  struct Case {
    const char* src;
    const char* page;
    const char* want;  // nullptr: dropped
  };
  // Tabs and line breaks inside an address are removed before its scheme is judged, so the
  // javascript address with a tab is dropped and not resolved as a relative path. Without a page
  // address, //cdn.test/a.png is dropped too, since it borrows its scheme from the page. Resolving
  // drops the page's query and last path segment: img/a.png on /blog/post.html?x=1 becomes
  // /blog/img/a.png.
  const Case cases[] = {
      {"https://cdn.test/a.png", "", "https://cdn.test/a.png"},
      {"  HTTP://cdn.test/a.png ", "", "HTTP://cdn.test/a.png"},
      {"data:image/png;base64,iVBO\nRw0K", "", "data:image/png;base64,iVBORw0K"},
      {"javascript:alert(1)", "https://site.test/", nullptr},
      {"java\tscript:alert(1)", "https://site.test/", nullptr},
      {" JavaScript:alert(1)", "", nullptr},
      {"file:///etc/passwd", "https://site.test/", nullptr},
      {"ftp://host/a.png", "https://site.test/", nullptr},
      {"img/a.png", "", nullptr},
      {"//cdn.test/a.png", "", nullptr},
      {"img/a.png", "https://site.test/blog/post.html?x=1", "https://site.test/blog/img/a.png"},
      {"../a.png", "https://site.test/blog/post.html", "https://site.test/a.png"},
      {"/root.png", "http://site.test:8080/a/b", "http://site.test:8080/root.png"},
      {"//cdn.test/a.png", "https://site.test/", "https://cdn.test/a.png"},
      {"?v=2", "https://site.test/p/index.html", "https://site.test/p/index.html?v=2"},
      {"", "https://site.test/", nullptr},
  };
  for (const Case& c : cases) {
    std::optional<std::string> got = importedImageURL(c.src, c.page);
    if (c.want == nullptr) {
      EXPECT_FALSE(got.has_value()) << c.src << " gave " << got.value_or("");
    } else {
      // The fallback matches no expected address, so a wrongly dropped one fails with a readable
      // message.
      EXPECT_EQ(got.value_or("(dropped)"), c.want) << c.src;
    }
  }
}

TEST(HTMLMap, ImageAddressesFollowThePage) {
  const char* html = "<img src='pics/a.png'><img src='javascript:alert(1)'>";
  // The page address ends in a slash, so home/ stays in the result. A refused address costs only
  // the image fill: the rectangle remains, in the default grey.
  EXPECT_EQ(bodyOf(html, "https://site.test/home/"),
            Text(JSON(R"([{"type":"rectangle","name":"rectangle","width":480,"height":270,"cornerRadius":8,
                            "fill":{"type":"image","url":"https://site.test/home/pics/a.png","mode":"cover"}},
                           {"type":"rectangle","name":"rectangle","width":480,"height":270,"cornerRadius":8,
                            "fill":"#e5e7eb"}])")));
  // HTML given as text has no address to resolve against: the placeholder stays grey.
  auto frame = mapHTMLPage(html, numbered());
  ASSERT_TRUE(frame.has_value());
  EXPECT_EQ(frame->Get("children").At(0).Get("fill"), json::Value("#e5e7eb"));
}

}  // namespace
}  // namespace vantle::execute
