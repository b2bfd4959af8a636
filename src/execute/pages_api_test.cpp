#include "execute/pages_api.h"

#include <gtest/gtest.h>

#include "doc/doc_testing.h"
#include "schema/node.h"

namespace vantle::execute {
namespace {

using doc::testing::JSON;
using doc::testing::Text;

runtimeState State(std::string_view root, std::string page = "") {
  runtimeState st;
  st.tree = schema::Document(JSON(root));
  st.in.page = std::move(page);
  return st;
}

std::string ErrorOf(const base::Status& s) { return s ? "" : s.error().Text(); }
template <class T>
std::string ErrorOf(const base::Result<T>& r) {
  return r ? "" : r.error().Text();
}

// What Insert does with a new page: background first, then the parent, then the append.
base::Result<json::Value> InsertPage(runtimeState& st, std::string_view parent, json::Value page) {
  TRY(inheritPageBackground(st, page));
  json::Value into = TRY(container(st, parent, page));
  json::Value kids = schema::NodeChildren(into);
  kids.Push(page);
  schema::SetChildren(into, kids);
  return into;
}

TEST(GetPages, FlatDocumentIsOnePage) {
  runtimeState st = State(R"({"background":"#101010","prototype":{"device":"none"},
    "children":[{"id":"a","type":"frame"},{"id":"b","type":"text"}]})");
  EXPECT_EQ(Text(getPages(st)),
            R"([{"active":true,"background":"#101010","frames":2,"id":"document","name":"Page 1","prototype":{"device":"none"}}])");

  runtimeState bare = State(R"({"background":"","children":[]})");
  EXPECT_EQ(Text(getPages(bare)), R"([{"active":true,"frames":0,"id":"document","name":"Page 1"}])");
}

TEST(GetPages, PagedDocument) {
  const char* root = R"({"children":[
    {"id":"p1","type":"page","name":"One","children":[{"id":"a","type":"frame"},{"id":"n","type":"note"},"x"]},
    {"id":"p2","type":"page","name":"Two","background":"#fff","prototype":null},
    {"id":"p3","type":"page","prototype":{"device":"auto"},"children":[]}]})";
  runtimeState st = State(root, "p2");
  EXPECT_EQ(Text(getPages(st)),
            R"([{"active":false,"frames":3,"id":"p1","name":"One"},)"
            R"({"active":true,"background":"#fff","frames":0,"id":"p2","name":"Two"},)"
            R"({"active":false,"frames":0,"id":"p3","name":"","prototype":{"device":"auto"}}])");
  // A page that names no page falls back to the first.
  runtimeState stale = State(root, "gone");
  EXPECT_TRUE(getPages(stale).At(0).Get("active").AsBool());
}

TEST(ShowPage, AcceptsPagesAndDocumentOnly) {
  runtimeState st = State(R"({"children":[{"id":"p1","type":"page","children":[{"id":"f","type":"frame"}]},
    {"id":"p2","type":"page"}]})", "p1");
  EXPECT_EQ(ErrorOf(showPage(st, "f")), R"(ShowPage: "f" is not a page)");
  EXPECT_EQ(ErrorOf(showPage(st, "")), R"(ShowPage: "" is not a page)");
  EXPECT_EQ(st.out.shown, "");
  ASSERT_EQ(ErrorOf(showPage(st, "p2")), "");
  ASSERT_EQ(ErrorOf(showPage(st, "document")), "");
  EXPECT_EQ(st.out.shown, "document");  // the last call wins
  ASSERT_EQ(ErrorOf(showPage(st, "p2")), "");
  EXPECT_EQ(st.out.shown, "p2");
  // The run keeps working on its own page.
  EXPECT_EQ(st.activePage(), "p1");
  auto parent = container(st, "document", JSON(R"({"type":"frame"})"));
  ASSERT_TRUE(parent.has_value());
  EXPECT_EQ(schema::NodeID(*parent), "p1");
}

TEST(Container, FirstPageWrapsTheLayersIntoPage1) {
  runtimeState st = State(R"({"background":"#222222","prototype":{"device":"none"},"variables":{},
    "children":[{"id":"a","type":"frame"},{"id":"b","type":"rectangle"}]})");
  auto into = InsertPage(st, "document", JSON(R"({"id":"np","type":"page","name":"Second"})"));
  ASSERT_TRUE(into.has_value()) << into.error().Text();
  EXPECT_TRUE(into->SameAs(st.tree.Root));
  const std::vector<json::Value> pages = st.tree.Pages();
  ASSERT_EQ(pages.size(), 2u);
  EXPECT_EQ(schema::NodeName(pages[0]), "Page 1");
  EXPECT_EQ(Text(pages[0].Get("children")), R"([{"id":"a","type":"frame"},{"id":"b","type":"rectangle"}])");
  EXPECT_EQ(pages[0].Get("background").AsString(), "#222222");
  EXPECT_EQ(Text(pages[0].Get("prototype")), R"({"device":"none"})");
  EXPECT_EQ(schema::NodeID(pages[1]), "np");
  EXPECT_EQ(pages[1].Get("background").AsString(), "#222222");  // inherited before the wrap
  EXPECT_FALSE(st.tree.Root.Has("background"));
  EXPECT_FALSE(st.tree.Root.Has("prototype"));
  EXPECT_TRUE(st.tree.PageProblems().empty());
}

TEST(Container, FirstPageOfAnEmptyDocument) {
  runtimeState st = State(R"({"background":"#abc","prototype":{"device":"none"},"children":[]})");
  ASSERT_TRUE(InsertPage(st, "document", JSON(R"({"id":"np","type":"page"})")).has_value());
  const std::vector<json::Value> pages = st.tree.Pages();
  ASSERT_EQ(pages.size(), 1u);  // nothing to wrap
  EXPECT_EQ(schema::NodeID(pages[0]), "np");
  EXPECT_EQ(pages[0].Get("background").AsString(), "#abc");
  EXPECT_FALSE(pages[0].Has("prototype"));
  EXPECT_FALSE(st.tree.Root.Has("background"));
  EXPECT_FALSE(st.tree.Root.Has("prototype"));

  // A background given with the page is checked instead of inherited.
  runtimeState bad = State(R"({"children":[]})");
  EXPECT_EQ(ErrorOf(InsertPage(bad, "document", JSON(R"({"type":"page","background":"red"})"))),
            R"(a page background is a solid color like "#F5F5F5" (no variables, gradients or images), not "red")");
}

TEST(Container, Refusals) {
  runtimeState st = State(R"({"children":[{"id":"p1","type":"page","children":[
    {"id":"f","type":"frame","children":[{"id":"inst","type":"ref","ref":"f"}]}]},{"id":"p2","type":"page"}]})");
  EXPECT_EQ(ErrorOf(container(st, "f", JSON(R"({"type":"page"})"))),
            R"(a page goes only right under the document: use Insert(document, {type: "page"}))");
  // A missing parent is reported before the page rule.
  EXPECT_EQ(ErrorOf(container(st, "nope", JSON(R"({"type":"page"})"))), R"(node "nope" not found)");
  EXPECT_EQ(ErrorOf(container(st, "", json::Value())).substr(0, 17), "no node id given ");
  // A frame placed into the document of a paged document lands on the active page.
  auto parent = container(st, "document", JSON(R"({"type":"frame"})"));
  ASSERT_TRUE(parent.has_value());
  EXPECT_EQ(schema::NodeID(*parent), "p1");
  // With pages already there, a new page goes under the root as it is.
  parent = container(st, "document", JSON(R"({"type":"page"})"));
  ASSERT_TRUE(parent.has_value());
  EXPECT_TRUE(parent->SameAs(st.tree.Root));
}

TEST(CheckPageBackground, Table) {
  const char* msg =
      R"(a page background is a solid color like "#F5F5F5" (no variables, gradients or images), not )";
  struct Case {
    const char* value;
    const char* shown;  // "" when accepted
  };
  const Case cases[] = {
      {R"("#abc")", ""},
      {R"("#A1B2C3")", ""},
      {"null", ""},
      {R"("#abcd")", R"("#abcd")"},
      {R"("#A1B2C3D4")", R"("#A1B2C3D4")"},
      {R"("red")", R"("red")"},
      {R"("$bg")", R"("$bg")"},
      {R"("<x>")", R"("\u003cx\u003e")"},
      {R"({"type":"gradient","colors":[]})", R"({"colors":[],"type":"gradient"})"},
      {"12", "12"},
  };
  for (const Case& c : cases) {
    std::string want = *c.shown ? std::string(msg) + c.shown : "";
    EXPECT_EQ(ErrorOf(checkPageBackground(JSON(c.value))), want) << c.value;
  }
}

TEST(UpdateRoot, Table) {
  const std::string rootMsg =
      "cannot update the document root; use SetVariables for variables and themes, "
      "Update(document, {background}) for the canvas color, Update(document, {prototype}) for how "
      "it is presented";
  const char* flat = R"({"background":"#111","children":[]})";
  const char* paged = R"({"children":[{"id":"p","type":"page"}]})";
  struct Case {
    const char* root;
    const char* data;
    std::string want;
  };
  const Case cases[] = {
      {flat, R"({"name":"x"})", rootMsg},
      {paged, R"({"name":"x","background":"#fff"})", rootMsg},  // before any page check
      {paged, R"({})", "the document has pages; set the background on a page: Update(pageId, {background})"},
      {paged, R"({"background":"#fff","prototype":{}})",
       "the document has pages; set the prototype on a page: Update(pageId, {prototype})"},
      {flat, R"({"background":"red"})",
       R"(a page background is a solid color like "#F5F5F5" (no variables, gradients or images), not "red")"},
      {flat, R"({"background":"#A1B2C3"})", ""},
  };
  for (const Case& c : cases) {
    runtimeState st = State(c.root);
    EXPECT_EQ(ErrorOf(updateRoot(st, JSON(c.data))), c.want) << c.data;
  }

  runtimeState st = State(flat);
  ASSERT_EQ(ErrorOf(updateRoot(st, JSON(R"({"prototype":{"device":"none"},"background":null})"))), "");
  EXPECT_FALSE(st.tree.Root.Has("background"));
  EXPECT_EQ(Text(st.tree.Root.Get("prototype")), R"({"device":"none"})");
}

// Page p1 holds the component Button; instances of it stand on p2 (count set by the test).
std::string DeleteError(std::string_view p2Layers) {
  std::string root = R"({"children":[
    {"id":"p1","type":"page","children":[{"id":"btn","type":"frame","name":"Button","reusable":true},
      {"id":"card","type":"frame","name":"","reusable":true},{"id":"local","type":"ref","ref":"btn"}]},
    {"id":"p2","type":"page","children":)" + std::string(p2Layers) + "}]}";
  runtimeState st = State(root);
  return ErrorOf(checkPageDelete(st, st.tree.Find("p1").node));
}

TEST(CheckPageDelete, RefusesWhileOtherPagesUseItsComponents) {
  runtimeState only = State(R"({"children":[{"id":"p1","type":"page"}]})");
  EXPECT_EQ(ErrorOf(checkPageDelete(only, only.tree.Find("p1").node)), "cannot delete the only page");

  EXPECT_EQ(DeleteError(R"([{"id":"i1","type":"ref","ref":"btn"},{"id":"f","type":"frame",
                           "children":[{"id":"i2","type":"ref","ref":"btn"}]}])"),
            "Button is used by 2 instances on other pages; move or detach them first");
  EXPECT_EQ(DeleteError(R"([{"id":"i1","type":"ref","ref":"btn"}])"),
            "Button is used by 1 instance on other pages; move or detach them first");
  // Instance-property defaults, text properties and overrides count too; lines follow the
  // page's walk order; an unnamed component is named by its id.
  EXPECT_EQ(DeleteError(R"([{"id":"i1","type":"ref","ref":"other",
                             "properties":{"icon":{"type":"instance","default":"card"},"label":"btn"},
                             "descendants":{"x/y":{"type":"ref","ref":"card"}}}])"),
            "Button is used by 1 instance, card is used by 2 instances on other pages; move or "
            "detach them first");
  // A component used only on its own page does not block the delete.
  EXPECT_EQ(DeleteError(R"([{"id":"f","type":"frame"}])"), "");
}

TEST(RemapCopiedPage, InsideReferencesFollowTheCopy) {
  json::Value source = JSON(R"({"id":"p","type":"page","children":[
    {"id":"btn","type":"frame","reusable":true,"children":[{"id":"lbl","type":"text"}]},
    {"id":"s1","type":"frame","children":[
      {"id":"i","type":"ref","ref":"btn","descendants":{"lbl":{"content":"Hi"},"btn/lbl":{"type":"ref","ref":"btn"}},
       "properties":{"kind":{"type":"instance","default":"btn"},"other":"outside","same":"s2"},
       "reactions":[{"trigger":"click","action":"navigate","destination":"s2"},
                    {"trigger":"click","action":"navigate","destination":"elsewhere"}]}]},
    {"id":"s2","type":"frame"},
    {"id":"c","type":"connection","source":"s1","target":"far"}]})");
  json::Value clone = source.Clone();
  // Fresh ids, as Copy gives them: each id gets a "2" suffix.
  visitTree(clone, [](const json::Value& n) {
    json::Value node = n;
    node.Set("id", schema::NodeID(n) + "2");
  });
  remapCopiedPage(source, clone);
  EXPECT_EQ(Text(clone),
            R"({"children":[)"
            R"({"children":[{"id":"lbl2","type":"text"}],"id":"btn2","reusable":true,"type":"frame"},)"
            R"({"children":[{"descendants":{"btn2/lbl2":{"ref":"btn2","type":"ref"},"lbl2":{"content":"Hi"}},)"
            R"("id":"i2","properties":{"kind":{"default":"btn2","type":"instance"},"other":"outside","same":"s22"},)"
            R"("reactions":[{"action":"navigate","destination":"s22","trigger":"click"},)"
            R"({"action":"navigate","destination":"elsewhere","trigger":"click"}],"ref":"btn2","type":"ref"}],)"
            R"("id":"s12","type":"frame"},)"
            R"({"id":"s22","type":"frame"},)"
            R"({"id":"c2","source":"s12","target":"far","type":"connection"}],"id":"p2","type":"page"})");
  // The source is left alone.
  EXPECT_EQ(source.Get("children").At(1).Get("children").At(0).Get("ref").AsString(), "btn");
}

TEST(PageGuard, RefusesOnlyNewProblems) {
  const char* clean = R"({"children":[{"id":"p1","type":"page","children":[{"id":"f","type":"frame"}]},
    {"id":"p2","type":"page"}]})";
  schema::Document before(JSON(clean));
  schema::Document after(JSON(R"({"children":[{"id":"p1","type":"page","children":[{"id":"f","type":"frame",
    "children":[{"id":"p2","type":"page"}]}]}]})"));
  const std::vector<std::string> problems = after.PageProblems();
  ASSERT_FALSE(problems.empty());

  auto refused = pageGuard(before.PageProblems(), after);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().Text(), problems.front());
  // The same misplacement already there before the run is left alone.
  EXPECT_TRUE(pageGuard(problems, after).has_value());
  EXPECT_TRUE(pageGuard({}, before).has_value());
  // Of two problems, the one that is new is the one reported.
  schema::Document worse(JSON(R"({"children":[{"id":"p1","type":"page","children":[{"id":"f","type":"frame",
    "children":[{"id":"p2","type":"page"},{"id":"p3","type":"page"}]}]}]})"));
  std::vector<std::string> both = worse.PageProblems();
  ASSERT_EQ(both.size(), problems.size() + 1);
  auto second = pageGuard(problems, worse);
  ASSERT_FALSE(second.has_value());
  EXPECT_EQ(std::ranges::find(problems, second.error().Text()), problems.end());
  EXPECT_NE(std::ranges::find(both, second.error().Text()), both.end());
}

TEST(InJSON, SortedAndEscaped) {
  EXPECT_EQ(inJSON(JSON(R"({"b":1,"a":"<&>"})")), R"({"a":"\u003c\u0026\u003e","b":1})");
  EXPECT_EQ(inJSON(json::Value("red")), R"("red")");
}

}  // namespace
}  // namespace vantle::execute
