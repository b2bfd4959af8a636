// The pages API inside real runs: script globals, the page event and the page guard.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "execute/edit_testing.h"
#include "execute/pages_api.h"

namespace vantle::execute {
namespace {

using ::testing::HasSubstr;

// The pages globals plus stand-ins for the editing functions that use the page rules.
std::vector<apiFunction> api() {
  std::vector<apiFunction> fns = pagesAPI();
  fns.push_back(edittest::logFunction());
  // Insert(parent, {type: "page", name}) as far as the page rules go.
  fns.push_back({"TestInsertPage", [](runtimeState& st, apiCall& call) -> base::Result<json::Value> {
                   json::Value page = st.normalizeNewNode(
                       json::Value::Object({{"type", "page"}, {"name", call.argStr(1)}}));
                   TRY(inheritPageBackground(st, page));
                   json::Value parent = TRY(container(st, call.argStr(0), page));
                   json::Value kids = schema::NodeChildren(parent);
                   kids.Push(page);
                   schema::SetChildren(parent, kids);
                   return page.Get("id");
                 }});
  // Moves node arg 0 to the end of arg 1's children, with no page rules at all.
  fns.push_back({"TestMoveRaw", [](runtimeState& st, apiCall& call) -> base::Result<json::Value> {
                   schema::Found what = st.tree.Find(call.argStr(0));
                   schema::Found into = st.tree.Find(call.argStr(1));
                   if (!what.ok || !into.ok) return runtimeState::fail("no such node");
                   json::Value from = schema::NodeChildren(what.parent);
                   from.Items().erase(from.Items().begin() + what.index);
                   json::Value kids = schema::NodeChildren(into.node);
                   kids.Push(what.node);
                   schema::SetChildren(into.node, kids);
                   return json::Value();
                 }});
  // Delete(pageId) as far as the page rules go.
  fns.push_back({"TestDeletePage", [](runtimeState& st, apiCall& call) -> base::Result<json::Value> {
                   schema::Found f = st.tree.Find(call.argStr(0));
                   if (!f.ok) return runtimeState::fail("no such page");
                   TRY(checkPageDelete(st, f.node));
                   json::Value top = st.tree.Children();
                   top.Items().erase(top.Items().begin() + f.index);
                   return json::Value();
                 }});
  return fns;
}

struct PagesRun : edittest::DocRun {
  PagesRun() : DocRun(api()) {}
};

TEST_F(PagesRun, GetPagesOnADocumentWithoutPages) {
  auto d = open("Flat", R"([{"id":"a","type":"frame"},{"id":"b","type":"note"}])");
  RunResult r = run(*d, "const p = GetPages(); TestLog(JSON.stringify(p)); TestLog(currentPage);");
  ASSERT_TRUE(r.success) << r.error;
  EXPECT_EQ(r.logs, (std::vector<std::string>{
                        R"([{"active":true,"frames":2,"id":"document","name":"Page 1"}])", "document"}));
}

TEST_F(PagesRun, FirstPageInsertWrapsPage1) {
  auto d = open("Wrap", R"([{"id":"a","type":"frame"}])");
  RunResult r = run(*d, R"(const id = TestInsertPage(document, "Second");
                        TestLog(GetPages().map(p => p.name + ":" + p.frames).join(","));)");
  ASSERT_TRUE(r.success) << r.error;
  EXPECT_EQ(r.logs, std::vector<std::string>{"Page 1:1,Second:0"});
  auto t = d->Tree();
  ASSERT_TRUE(t.has_value());
  ASSERT_EQ(t->Pages().size(), 2u);
  EXPECT_EQ(schema::NodeName(t->Pages()[0]), "Page 1");
  EXPECT_EQ(doc::testing::Text(t->Pages()[0].Get("children")), R"([{"id":"a","type":"frame"}])");

  // A page into a frame is refused, and the run changes nothing.
  const std::string before = text(*d);
  r = run(*d, R"(TestInsertPage("a", "Inner"))");
  EXPECT_FALSE(r.success);
  EXPECT_THAT(r.error, HasSubstr(R"(a page goes only right under the document: use Insert(document, {type: "page"}))"));
  EXPECT_EQ(text(*d), before);
}

TEST_F(PagesRun, PageGuardRefusesOnlyNewProblems) {
  auto d = open("Guard", R"([{"id":"p1","type":"page","children":[{"id":"f","type":"frame"}]},
                             {"id":"p2","type":"page"},{"id":"p3","type":"page"}])");
  const std::string before = text(*d);
  RunResult r = run(*d, R"(TestMoveRaw("p2", "f"))");
  ASSERT_FALSE(r.success);
  EXPECT_EQ(r.error, R"(page "p2" is inside another layer; pages only sit right under the document)");
  EXPECT_FALSE(r.editID.empty());  // retryable
  EXPECT_EQ(text(*d), before);

  // With the misplacement already in the document, a run may leave it alone...
  auto nested = open("Nested", R"([{"id":"p1","type":"page","children":[{"id":"f","type":"frame",
                                   "children":[{"id":"p2","type":"page"}]}]},{"id":"p3","type":"page"}])");
  r = run(*nested, R"(TestInsertPage(document, "More"))");
  EXPECT_TRUE(r.success) << r.error;
  // ...but not add another one.
  r = run(*nested, R"(TestMoveRaw("p3", "f"))");
  EXPECT_FALSE(r.success);
  EXPECT_EQ(r.error, R"(page "p3" is inside another layer; pages only sit right under the document)");
  // Once a run has mended it, the same misplacement is new again.
  r = run(*nested, R"(TestMoveRaw("p2", "document"))");
  ASSERT_TRUE(r.success) << r.error;
  r = run(*nested, R"(TestMoveRaw("p2", "f"))");
  EXPECT_FALSE(r.success);
  EXPECT_EQ(r.error, R"(page "p2" is inside another layer; pages only sit right under the document)");
  // Undo and redo bring each tree back with what it had: after redoing the mend the same
  // misplacement is new, after undoing it the misplacement is the document's own again.
  ASSERT_TRUE(nested->Undo());
  ASSERT_TRUE(nested->Redo());
  r = run(*nested, R"(TestMoveRaw("p2", "f"))");
  EXPECT_FALSE(r.success);
  ASSERT_TRUE(nested->Undo());
  r = run(*nested, R"(TestInsertPage(document, "Again"))");
  EXPECT_TRUE(r.success) << r.error;
}

// A run that both misplaces a page and breaks a link is refused for the page, without the link
// warning: the page guard comes first.
TEST_F(PagesRun, PageRefusalComesBeforeLinkWarnings) {
  auto d = open("Both", R"([{"id":"p1","type":"page","children":[
      {"id":"A","type":"frame","name":"Home","reactions":[{"trigger":"click","action":"navigate","destination":"B"}]},
      {"id":"B","type":"frame","name":"Next"}]},{"id":"p2","type":"page"}])");
  const std::string before = text(*d);
  RunResult r = run(*d, R"(TestMoveRaw("B", "A"))");
  ASSERT_TRUE(r.success) << r.error;
  EXPECT_EQ(r.warnings, std::vector<std::string>{R"("Home" links to "Next", which this run removed; the link does nothing now)"});
  ASSERT_TRUE(d->Undo());
  ASSERT_EQ(text(*d), before);
  r = run(*d, R"(TestMoveRaw("B", "A"); TestMoveRaw("p2", "A"))");
  EXPECT_FALSE(r.success);
  EXPECT_EQ(r.error, R"(page "p2" is inside another layer; pages only sit right under the document)");
  EXPECT_TRUE(r.warnings.empty()) << r.warnings.front();
  EXPECT_EQ(text(*d), before);
}

TEST_F(PagesRun, DeletingAPageWhoseComponentsAreUsedElsewhere) {
  auto d = open("Del", R"([{"id":"p1","type":"page","children":[{"id":"btn","type":"frame","name":"Button","reusable":true}]},
                           {"id":"p2","type":"page","children":[{"id":"i1","type":"ref","ref":"btn"},{"id":"i2","type":"ref","ref":"btn"}]}])");
  const std::string before = text(*d);
  RunResult r = run(*d, R"(TestDeletePage("p1"))");
  ASSERT_FALSE(r.success);
  EXPECT_THAT(r.error, HasSubstr("Button is used by 2 instances on other pages; move or detach them first"));
  EXPECT_EQ(text(*d), before);

  // A snippet may catch the refusal and go on.
  r = run(*d, R"(try { TestDeletePage("p1") } catch (e) { TestLog(e.message) })");
  ASSERT_TRUE(r.success) << r.error;
  EXPECT_EQ(r.logs, std::vector<std::string>{"Button is used by 2 instances on other pages; move or detach them first"});

  // Deleting the other page first leaves p1 the only page.
  r = run(*d, R"(TestDeletePage("p2"); TestDeletePage("p1"))");
  EXPECT_FALSE(r.success);
  EXPECT_THAT(r.error, HasSubstr("cannot delete the only page"));
}

TEST_F(PagesRun, ShowPageSendsOneEventOnlyAfterSuccess) {
  auto d = open("Show", R"([{"id":"p1","type":"page","children":[{"id":"f","type":"frame"}]},{"id":"p2","type":"page"}])");
  doc::Subscription sub = d->Subscribe();

  RunResult bad = run(*d, R"(ShowPage("p2"); throw new Error("later"))");
  EXPECT_FALSE(bad.success);
  RunResult notPage = run(*d, R"(ShowPage("f"))");
  EXPECT_THAT(notPage.error, HasSubstr(R"(ShowPage: "f" is not a page)"));
  RunResult good = run(*d, R"(ShowPage("p2"); ShowPage("document"); ShowPage("p2"))");
  ASSERT_TRUE(good.success) << good.error;

  std::vector<std::string> pages;
  while (auto ev = sub.events->PopFor(std::chrono::milliseconds(500))) {
    if (ev->Type == "page") pages.push_back(doc::testing::Text(ev->Data));
  }
  sub.unsubscribe();
  EXPECT_EQ(pages, std::vector<std::string>{R"({"actor":"agent-1","id":"p2"})"});
}

}  // namespace
}  // namespace vantle::execute
