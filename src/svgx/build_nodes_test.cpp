// Document nodes built from a parsed drawing: frames for named groups, path nodes and the order
// in which ids are drawn.
#include "svgx/nodes.h"

#include <gtest/gtest.h>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "json/write.h"

namespace vantle::svgx {
namespace {

// "name#id" per node, a frame's children in brackets.
std::string tree(const std::vector<json::Value>& nodes) {
  std::vector<std::string> out;
  for (const json::Value& n : nodes) {
    std::string s = n.Get("name").AsString() + "#" + n.Get("id").AsString();
    // Brackets appear only for frames, so the text shows nesting as well as order: a frame x
    // holding p and q reads "x#n1[p#n2, q#n3]".
    if (n.Get("type").AsString() == "frame") {
      const json::Value kids = n.Get("children");
      s += "[" + tree(kids.Items()) + "]";
    }
    out.push_back(s);
  }
  return fmt::format("{}", fmt::join(out, ", "));
}

// The nodes next to their text form; both are empty after a failed parse.
struct built {
  std::vector<json::Value> nodes;
  std::string tree;
};

// Wraps the body in a drawing with a 10 by 10 view box, parses it and builds the nodes. The
// default target of 20 by 30 differs from the view box, so a node that took its size from there,
// or swapped width and height, would show up.
built build(const std::string& body, double w = 20, double h = 30) {
  auto r = ParseDetailed(R"(<svg viewBox="0 0 10 10">)" + body + "</svg>");
  // A fatal assertion needs a function returning void, so the failure is only recorded here and
  // the early return keeps *r from being read without a value.
  EXPECT_TRUE(r) << r.error().Text();
  if (!r) return {};
  int n = 0;
  // The counter starts over with each call, so the ids of one case don't depend on the cases
  // before it.
  std::vector<json::Value> nodes = BuildNodes(*r, w, h, [&n] { return "n" + std::to_string(++n); });
  return {nodes, tree(nodes)};
}

// The ids show when the generator is called: a frame takes its id before its children and siblings
// follow document order, so badge gets n2, its child b n3 and the next path c n4. Two groups with
// the same id stay two frames. The dropped group e uses up no id, which is why f follows p as n2.
TEST(BuildNodes, FramesForNamedGroupsAndIdsInDocumentOrder) {
  struct Case {
    std::string body, want;
  } cases[] = {
      {R"(<path id="a" d="M0 0H1V1Z"/><g id="badge"><path id="b" d="M0 0H1V1Z"/></g><path id="c" d="M0 0H1V1Z"/>)",
       "a#n1, badge#n2[b#n3], c#n4"},
      {R"(<g id="outer"><g id="inner"><path id="p" d="M0 0H1V1Z"/></g></g>)", "outer#n1[inner#n2[p#n3]]"},
      {R"(<g id="x"><path id="p" d="M0 0H1V1Z"/><path id="q" d="M0 0H1V1Z"/></g><g id="x"><path id="r" d="M0 0H1V1Z"/></g>)",
       "x#n1[p#n2, q#n3], x#n4[r#n5]"},
      {R"(<g id="o"><path id="p" d="M0 0H1V1Z"/><g id="i"><path id="q" d="M0 0H1V1Z"/></g><path id="r" d="M0 0H1V1Z"/></g>)",
       "o#n1[p#n2, i#n3[q#n4], r#n5]"},
      // Unnamed groups and groups without shapes make no frame.
      {R"(<g><path id="p" d="M0 0H1V1Z"/></g><g id="e"><path d="M0 0H1V1Z" fill="none"/></g><g id="f"><g><rect id="r" width="1" height="1"/></g></g>)",
       "p#n1, f#n2[r#n3]"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(build(c.body).tree, c.want) << c.body;
}

// Compares the complete JSON text, so an extra member fails just as a missing one does; the
// expected texts list members alphabetically. They also pin the defaults: a shape without an id is
// named Path, a stroke without a width gets strokeWidth 1, and an opacity of 1 is left out.
TEST(BuildNodes, NodeMembers) {
  struct Case {
    std::string body, want;
  } cases[] = {
      {R"(<path d="M0 0H1V1Z"/>)",
       R"({"fill":"#000000","geometry":"M0 0H1V1Z","height":30,"id":"n1","name":"Path","type":"path","viewBox":[0,0,10,10],"width":20})"},
      {R"~(<rect id="r" width="2" height="1" fill="none" stroke="red" stroke-width="3" stroke-linecap="round" stroke-linejoin="bevel" opacity="0.4" transform="rotate(9)" fill-rule="evenodd"/>)~",
       R"~({"fill":"none","fillRule":"evenodd","geometry":"M0,0 h2 v1 h-2 Z","height":30,"id":"n1","name":"r","opacity":0.4,"stroke":"red","strokeLinecap":"round","strokeLinejoin":"bevel","strokeWidth":3,"svgTransform":"rotate(9)","type":"path","viewBox":[0,0,10,10],"width":20})~"},
      // Only evenodd is written; caps and joins only with a stroke, and only when set.
      {R"(<path d="M0 0H1V1Z" fill-rule="nonzero" stroke-linecap="round" opacity="1"/>)",
       R"({"fill":"#000000","geometry":"M0 0H1V1Z","height":30,"id":"n1","name":"Path","type":"path","viewBox":[0,0,10,10],"width":20})"},
      {R"(<path d="M0 0H1V1Z" stroke="#fff"/>)",
       R"({"fill":"#000000","geometry":"M0 0H1V1Z","height":30,"id":"n1","name":"Path","stroke":"#fff","strokeWidth":1,"type":"path","viewBox":[0,0,10,10],"width":20})"},
      // A fully transparent shape stays, with opacity 0.
      {R"(<path d="M0 0H1V1Z" opacity="0"/>)",
       R"({"fill":"#000000","geometry":"M0 0H1V1Z","height":30,"id":"n1","name":"Path","opacity":0,"type":"path","viewBox":[0,0,10,10],"width":20})"},
      {R"(<g id="G"><path d="M0 0H1V1Z"/></g>)",
       R"({"children":[{"fill":"#000000","geometry":"M0 0H1V1Z","height":30,"id":"n2","name":"Path","type":"path","viewBox":[0,0,10,10],"width":20}],"height":30,"id":"n1","layout":"none","name":"G","type":"frame","width":20})"},
  };
  for (const Case& c : cases) {
    built b = build(c.body);
    // Fatal, because nodes[0] is read next and indexing an empty vector is undefined.
    ASSERT_EQ(b.nodes.size(), 1u) << c.body;
    EXPECT_EQ(json::Write(b.nodes[0]).value_or(""), c.want) << c.body;
  }
}

TEST(BuildNodes, EveryNodeTakesTheTargetSize) {
  built b = build(R"(<g id="a"><g id="b"><path d="M0 0H1V1Z"/></g><path d="M0 0H1V1Z"/></g><path d="M0 0H1V1Z"/>)", 200, 100);
  int seen = 0;
  // A lambda can't name itself, so it is passed in as self; the return type is spelled out because
  // the recursive call needs it before it could be deduced.
  auto check = [&](auto& self, const std::vector<json::Value>& nodes) -> void {
    for (const json::Value& n : nodes) {
      ++seen;
      EXPECT_EQ(n.Get("width").AsNumber(), 200) << n.Get("id").AsString();
      EXPECT_EQ(n.Get("height").AsNumber(), 100) << n.Get("id").AsString();
      EXPECT_FALSE(n.Has("x") || n.Has("y")) << n.Get("id").AsString();
      const json::Value kids = n.Get("children");
      if (kids.IsArray()) self(self, kids.Items());
    }
  };
  check(check, b.nodes);
  // Frames a and b plus three paths. Without this count an empty result would pass, since the
  // other checks run only inside the loop.
  EXPECT_EQ(seen, 5);
}

TEST(BuildNodes, HandsGradientRecordsOverAndLeavesTheResultAlone) {
  auto r = ParseDetailed(R"~(<svg><linearGradient id="g"><stop/></linearGradient>
    <g id="G"><path d="M0 0H1V1Z" fill="url(#g)" stroke="url(#g)"/></g></svg>)~");
  ASSERT_TRUE(r) << r.error().Text();
  const std::string before = json::Write(r->Nodes[0].Fill).value_or("");
  int n = 0;
  std::vector<json::Value> nodes = BuildNodes(*r, 1, 1, [&n] { return std::to_string(++n); });
  ASSERT_EQ(nodes.size(), 1u);
  const json::Value path = nodes[0].Get("children").At(0);
  // SameAs asks for the same record, not just equal content, so a copied paint would fail here.
  EXPECT_TRUE(path.Get("fill").SameAs(r->Nodes[0].Fill));
  EXPECT_TRUE(path.Get("stroke").SameAs(*r->Nodes[0].Stroke));
  EXPECT_EQ(json::Write(r->Nodes[0].Fill).value_or(""), before);
  ASSERT_EQ(r->Nodes[0].Groups.size(), 1u);
  // Each node has a view box of its own.
  std::vector<json::Value> again = BuildNodes(*r, 1, 1, [&n] { return std::to_string(++n); });
  EXPECT_FALSE(again[0].Get("children").At(0).Get("viewBox").SameAs(path.Get("viewBox")));
}

}  // namespace
}  // namespace vantle::svgx
