#include "schema/pages.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "schema/id.h"
#include "schema/node.h"
#include "schema/tree_testing.h"

namespace vantle::schema {
namespace {

using testtree::JSON;
using testtree::Text;

// Two pages, A (layers a1 and a2, a2 an instance) and B (layer b1 with a nested frame and an
// instance), with a stray frame and a number between them: a malformed top level that the
// operations must still read sensibly.
const char* const kPaged = R"({"background":"#111111","children":[
  {"id":"A","type":"page","name":"One","background":"#F5F5F5","prototype":{"device":"none"},
   "children":[{"id":"a1","type":"frame"},{"id":"a2","type":"ref","ref":"c"}]},
  {"id":"f","type":"frame"},
  7,
  {"id":"B","type":"page","name":"Two","children":[
     {"id":"b1","type":"frame","children":[{"id":"b2","type":"frame"},{"id":"i","type":"ref","ref":"c"}]}]}
]})";

const char* const kFlat = R"({"background":"#222222","prototype":{"device":"auto"},"children":[
  {"id":"x","type":"frame","children":[{"id":"y","type":"ref","ref":"c"}]},
  {"id":"z","type":"text"}
]})";

// The ids of the objects of a list, "#" for anything else.
std::vector<std::string> ids(const json::Value& list) {
  std::vector<std::string> out;
  for (const json::Value& v : list.Items()) out.push_back(v.IsObject() ? NodeID(v) : "#");
  return out;
}
using IDs = std::vector<std::string>;

TEST(Pages, PagesAreThePageNodesOfTheTopLevel) {
  EXPECT_EQ(ids(json::Value::Array(Document(JSON(kPaged)).Pages())), (IDs{"A", "B"}));
  EXPECT_TRUE(Document(JSON(kFlat)).Pages().empty());
  EXPECT_TRUE(Document().Pages().empty());
  // A page nested in a frame is not a page of the document.
  EXPECT_TRUE(
      Document(JSON(R"({"children":[{"id":"f","children":[{"id":"p","type":"page"}]}]})")).Pages().empty());
}

TEST(Pages, ActivePageFallsBackToTheFirstPage) {
  const Document paged(JSON(kPaged));
  const Document flat(JSON(kFlat));
  struct Case {
    const Document* doc;
    const char* want;
    const char* got;
  };
  const Case cases[] = {
      {&paged, "B", "B"},
      {&paged, "A", "A"},
      {&paged, "", "A"},
      {&paged, "document", "A"},
      {&paged, "stale", "A"},
      {&paged, "f", "A"},   // a stray top-level frame is not a page
      {&paged, "b1", "A"},  // nor is a layer
      {&flat, "", "document"},
      {&flat, "x", "document"},
      {&flat, "document", "document"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.doc->ActivePage(c.want), c.got) << c.want;
  // A first page without a string id falls back to the empty id.
  const Document noID(JSON(R"({"children":[{"type":"page","id":3},{"id":"p2","type":"page"}]})"));
  EXPECT_EQ(noID.ActivePage("nope"), "");
  EXPECT_EQ(noID.ActivePage("p2"), "p2");
}

TEST(Pages, CanvasIsTheLiveListOfTheActivePage) {
  const Document paged(JSON(kPaged));
  EXPECT_EQ(ids(paged.Canvas("B")), (IDs{"b1"}));
  EXPECT_EQ(ids(paged.Canvas("unknown")), (IDs{"a1", "a2"}));
  EXPECT_EQ(ids(paged.Canvas("")), (IDs{"a1", "a2"}));
  // The tree's own list: a layer placed on it lands in the page.
  paged.Canvas("B").Push(JSON(R"({"id":"b3"})"));
  EXPECT_EQ(ids(NodeChildren(paged.Find("B").node)), (IDs{"b1", "b3"}));

  const Document flat(JSON(kFlat));
  EXPECT_TRUE(flat.Canvas("whatever").SameAs(flat.Root.Get("children")));

  // A page without a children list has an empty canvas.
  const Document bare(JSON(R"({"children":[{"id":"p","type":"page","children":"no"}]})"));
  EXPECT_EQ(bare.Canvas("p").Size(), 0u);
  EXPECT_EQ(Document().Canvas("").Size(), 0u);
}

TEST(Pages, CanvasLayersInPageOrderWithStrayEntries) {
  const Document paged(JSON(kPaged));
  EXPECT_EQ(ids(paged.CanvasLayers()), (IDs{"a1", "a2", "f", "#", "b1"}));
  // A new list: the pages' own lists are untouched.
  paged.CanvasLayers().Push(1);
  EXPECT_EQ(NodeChildren(paged.Find("A").node).Size(), 2u);

  const Document flat(JSON(kFlat));
  EXPECT_TRUE(flat.CanvasLayers().SameAs(flat.Root.Get("children")));
  EXPECT_EQ(Document().CanvasLayers().Size(), 0u);
}

TEST(Pages, PageOfNodesAndInstancePaths) {
  const Document paged(JSON(kPaged));
  const Document flat(JSON(kFlat));
  struct Case {
    const Document* doc;
    const char* id;
    const char* page;
  };
  const Case cases[] = {
      {&paged, "A", "A"},           // a page's own id
      {&paged, "a2", "A"},
      {&paged, "b2", "B"},          // nested
      {&paged, "i/x/y", "B"},       // an instance path is on its instance's page
      {&paged, "a2/inner", "A"},
      {&paged, "b2/anything", "B"},  // only the part before "/" is looked up
      {&paged, "nope/i", ""},
      {&paged, "f", ""},            // the stray frame is under no page
      {&paged, "document", ""},
      {&paged, "missing", ""},
      {&flat, "y", "document"},
      {&flat, "y/q", "document"},
      {&flat, "document", "document"},
      {&flat, "missing", ""},
      {&flat, "missing/y", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(c.doc->PageOf(c.id), c.page) << c.id;
}

TEST(Pages, BackgroundAndPrototypeOfPages) {
  const Document paged(JSON(kPaged));
  EXPECT_EQ(paged.PageBackground("A"), "#F5F5F5");
  EXPECT_EQ(paged.PageBackground("B"), "");
  EXPECT_EQ(paged.PageBackground("a1"), "");  // not a page
  EXPECT_EQ(paged.PageBackground("missing"), "");
  EXPECT_EQ(paged.PageBackground("document"), "#111111");  // the root's, even with pages
  EXPECT_EQ(Text(paged.PagePrototype("A")), R"({"device":"none"})");
  EXPECT_TRUE(paged.PagePrototype("A").SameAs(paged.Find("A").node.Get("prototype")));
  EXPECT_TRUE(paged.PagePrototype("B").IsNull());
  EXPECT_TRUE(paged.PagePrototype("a1").IsNull());

  const Document flat(JSON(kFlat));
  EXPECT_EQ(flat.PageBackground("document"), "#222222");
  EXPECT_EQ(Text(flat.PagePrototype("document")), R"({"device":"auto"})");
  EXPECT_EQ(Document(JSON(R"({"background":3})")).PageBackground("document"), "");
  // The member as it stands, whatever it holds.
  EXPECT_EQ(Text(Document(JSON(R"({"prototype":"phone"})")).PagePrototype("document")), R"("phone")");
}

TEST(Pages, ParsePrototypeDevicesAndRefusals) {
  EXPECT_EQ(ParsePrototype(JSON("{}")).value_or("refused"), "auto");
  EXPECT_EQ(ParsePrototype(JSON(R"({"device":"none"})")).value_or("refused"), "none");
  EXPECT_EQ(ParsePrototype(JSON(R"({"device":"auto"})")).value_or("refused"), "auto");
  struct Case {
    const char* value;
    const char* want;
  };
  const Case refused[] = {
      {R"({"device":"phone"})", R"(device is one of auto, none, not "phone")"},
      {R"({"device":3})", "device is one of auto, none, not 3"},
      {R"({"device":null})", "device is one of auto, none, not nothing"},
      {R"({"device":"Auto"})", R"(device is one of auto, none, not "Auto")"},
      {R"([])", R"(prototype is an object like {device: "auto"}, not a list; null removes it)"},
      {R"(null)", R"(prototype is an object like {device: "auto"}, not nothing; null removes it)"},
      {R"("auto")", R"(prototype is an object like {device: "auto"}, not "auto"; null removes it)"},
      {R"(false)", R"(prototype is an object like {device: "auto"}, not false; null removes it)"},
      {R"({"device":"auto","size":1})", R"(unknown field "size" (prototype has device))"},
      // An unknown member is reported before a bad device.
      {R"({"device":"phone","zoom":1})", R"(unknown field "zoom" (prototype has device))"},
  };
  for (const Case& c : refused) {
    auto r = ParsePrototype(JSON(c.value));
    ASSERT_FALSE(r.has_value()) << c.value;
    EXPECT_EQ(r.error().Text(), c.want);
  }
  // Of several unknown members one is named.
  auto several = ParsePrototype(JSON(R"({"a":1,"b":2})"));
  ASSERT_FALSE(several.has_value());
  EXPECT_TRUE(several.error().Text() == R"(unknown field "a" (prototype has device))" ||
              several.error().Text() == R"(unknown field "b" (prototype has device))")
      << several.error().Text();
}

TEST(Pages, WrapIntoPageMovesLayersAndSettings) {
  Document flat(JSON(kFlat));
  const json::Value layers = flat.Root.Get("children");
  const json::Value page = flat.WrapIntoPage("Page 1");

  EXPECT_EQ(NodeType(page), "page");
  EXPECT_EQ(NodeName(page), "Page 1");
  const std::string id = NodeID(page);
  EXPECT_EQ(id.size(), IDLength);
  EXPECT_EQ(id.find_first_not_of(IDAlphabet), std::string::npos) << id;
  EXPECT_TRUE(NodeChildren(page).SameAs(layers));  // the layers themselves, not copies
  EXPECT_EQ(page.Get("background").AsString(), "#222222");
  EXPECT_EQ(Text(page.Get("prototype")), R"({"device":"auto"})");

  EXPECT_FALSE(flat.Root.Has("background"));
  EXPECT_FALSE(flat.Root.Has("prototype"));
  ASSERT_EQ(flat.Children().Size(), 1u);
  EXPECT_TRUE(flat.Children().At(0).SameAs(page));
  EXPECT_TRUE(flat.PageProblems().empty());
  EXPECT_EQ(flat.PageOf("y"), id);
  EXPECT_EQ(flat.ActivePage("document"), id);
  EXPECT_EQ(flat.PageBackground(id), "#222222");

  // A second call finds the page it made and changes nothing.
  const std::string before = Text(flat.Root);
  EXPECT_TRUE(flat.WrapIntoPage("Other").SameAs(page));
  EXPECT_EQ(Text(flat.Root), before);
}

TEST(Pages, WrapIntoPageLeavesAPagedDocumentAlone) {
  Document paged(JSON(kPaged));
  const std::string before = Text(paged.Root);
  EXPECT_TRUE(paged.WrapIntoPage("Page 1").SameAs(paged.Find("A").node));
  EXPECT_EQ(Text(paged.Root), before);
}

TEST(Pages, WrapIntoPageOfBareRoots) {
  // No children and a null background: an empty page that still takes the null setting.
  Document bare(JSON(R"({"format":"vantle","background":null})"));
  const json::Value page = bare.WrapIntoPage("Page 1");
  EXPECT_EQ(Text(NodeChildren(page)), "[]");
  ASSERT_TRUE(page.Has("background"));
  EXPECT_TRUE(page.Get("background").IsNull());
  EXPECT_FALSE(page.Has("prototype"));
  EXPECT_FALSE(bare.Root.Has("background"));
  EXPECT_EQ(bare.Root.Get("format").AsString(), "vantle");
  EXPECT_EQ(ids(bare.Children()), (IDs{NodeID(page)}));
}

}  // namespace
}  // namespace vantle::schema
