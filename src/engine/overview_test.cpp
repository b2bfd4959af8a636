/*
 * Runs the engine's overview and style readers on small documents written as JSON and compares the
 * results, mostly as text. Fixture starts an engine, opens a document and swaps in the given root;
 * its On method then reads the overview of one page. The table-driven tests build a new fixture
 * for each case, so no case sees the document or settings of another.
 */
#include <gtest/gtest.h>

#include "base/scoped_env.h"
#include "base/strings.h"
#include "doc/actor.h"
#include "engine/engine.h"
#include "engine/engine_testing.h"
#include "fsx/dirs.h"
#include "styles/styles.h"

namespace vantle::engine {
namespace {

using testing::Home;
using testing::JSON;
using testing::Text;

// An engine with one open document whose root is replaced by root.
struct Fixture {
  // Declared first and so destroyed last: the document and engine pointers are released before the
  // home they were opened from.
  Home home;
  std::shared_ptr<Engine> e;
  std::shared_ptr<doc::Document> d;

  // Checks here are EXPECTs because the ASSERT macros return from the function, which a
  // constructor does not allow.
  explicit Fixture(std::string_view root) {
    e = home.Start();
    auto opened = e->Open(base::Background(), home.dir / "Doc.vnt");
    EXPECT_TRUE(opened) << opened.error().Text();
    d = *opened;
    json::Value r = JSON(root);
    auto st = d->Mutate([&](schema::Document& work) {
      work.Root = r;
      return base::Ok();
    });
    EXPECT_TRUE(st) << st.error().Text();
  }

  // A failed call is recorded as a test failure and answered with a null value, so the error is
  // not dereferenced.
  json::Value On(std::string_view page) {
    auto state = e->AppStateOn(base::Background(), *d, page);
    EXPECT_TRUE(state) << state.error().Text();
    return state ? *state : json::Value();
  }
};

// The first page carries the awkward input: a placeholder that is a string instead of a boolean,
// and an entry that is no object. The second page has no children member at all.
constexpr std::string_view kTwoPages = R"({"children": [
  {"id": "p1", "type": "page", "name": "Home", "children": [
    {"id": "f1", "type": "frame", "name": "Hero", "x": 10, "y": 20, "width": 300, "height": 200},
    {"id": "f2", "type": "frame", "name": "Card", "placeholder": true, "x": 0, "y": 0, "width": 50, "height": 50},
    {"id": "t1", "type": "text", "name": "Title", "content": "Hi", "fill": "#000", "placeholder": "true"},
    "not a layer"]},
  {"id": "p2", "type": "page", "name": "Empty"}]})";

TEST(OverviewTest, PageWithLayers) {
  Fixture f(kTwoPages);
  const json::Value s = f.On("p1");
  EXPECT_EQ(s.Get("name").AsString(), "Doc");
  EXPECT_EQ(s.Get("path").AsString(), f.d->Path());
  EXPECT_EQ(s.Get("revision").AsNumber(), static_cast<double>(f.d->Revision()));
  EXPECT_EQ(s.Get("page").AsString(), "p1");
  // The bare string counts towards the 4 frames of the first page, though it gets no child record
  // below.
  EXPECT_EQ(Text(s.Get("pages")),
            R"([{"id":"p1","name":"Home","frames":4},{"id":"p2","name":"Empty","frames":0}])");
  // Only the second frame keeps its placeholder, since the text layer's is the string "true". That
  // text layer has no position or size in the JSON, so its whole box comes from the layout.
  EXPECT_EQ(Text(s.Get("children")),
            R"([{"id":"f1","name":"Hero","type":"frame","box":{"x":10,"y":20,"width":300,"height":200}},)"
            R"({"id":"f2","name":"Card","type":"frame","box":{"x":0,"y":0,"width":50,"height":50},"placeholder":true},)"
            R"({"id":"t1","name":"Title","type":"text","box":{"x":0,"y":0,"width":19.2,"height":19.2}}])");
  // The bare string is skipped here: three layers are counted, not four.
  EXPECT_EQ(Text(s.Get("counts")), R"({"frame":2,"text":1})");
  EXPECT_EQ(Text(s.Get("pendings")), "[]");
  EXPECT_EQ(s.Get("docs").AsString(), "Call read_skill with the vantle skill before using execute.");
  EXPECT_FALSE(s.Has("problems")) << Text(s.Get("problems"));
  // Reading changes nothing.
  const int64_t rev = f.d->Revision();
  (void)f.On("p1");
  EXPECT_EQ(f.d->Revision(), rev);
}

TEST(OverviewTest, PagesThatAreEmptyUnknownOrMissing) {
  struct Case {
    std::string_view root, page;
    // An empty wantPages or wantChildren leaves that member unchecked, whereas "null" demands a
    // JSON null.
    std::string wantPage, wantPages, wantChildren, wantCounts;
  };
  const Case cases[] = {
      // An unknown page id is the first page.
      {kTwoPages, "nope", "p1", "", "", R"({"frame":2,"text":1})"},
      // An empty page.
      {kTwoPages, "p2", "p2", "", "null", "{}"},
      // No page nodes: the document is one page of its own.
      {R"({"children": [{"id": "a", "type": "frame", "name": "A"}, {"id": "b", "type": "rectangle"}]})",
       "", "document", R"([{"id":"document","name":"Page 1","frames":2}])", "",
       R"({"frame":1,"rectangle":1})"},
      {R"({"children": []})", "p9", "document", R"([{"id":"document","name":"Page 1","frames":0}])",
       "null", "{}"},
  };
  for (const Case& c : cases) {
    // The cases on kTwoPages share their first 40 characters, so the page id is what tells them
    // apart in a failure.
    SCOPED_TRACE(std::string(c.root.substr(0, 40)) + " / " + std::string(c.page));
    Fixture f(c.root);
    const json::Value s = f.On(c.page);
    EXPECT_EQ(s.Get("page").AsString(), c.wantPage);
    if (!c.wantPages.empty()) {
      EXPECT_EQ(Text(s.Get("pages")), c.wantPages);
    }
    if (!c.wantChildren.empty()) {
      EXPECT_EQ(Text(s.Get("children")), c.wantChildren);
    }
    EXPECT_EQ(Text(s.Get("counts")), c.wantCounts);
  }
}

TEST(OverviewTest, AppStateDescribesTheActorsPage) {
  Fixture f(kTwoPages);
  // The second page is chosen on purpose: an unknown or ignored actor would fall back to the first
  // page and fail the check.
  f.d->SetActorPage("agent-7", "p2");
  auto s = f.e->AppState(doc::WithActor(base::Background(), "agent-7"), *f.d);
  ASSERT_TRUE(s) << s.error().Text();
  EXPECT_EQ(s->Get("page").AsString(), "p2");
}

TEST(OverviewTest, ProblemsSkillsAndFixedMembers) {
  // Two layers share the id "a", which gives validation something to report.
  Fixture f(R"({"children": [{"id": "a", "type": "frame"}, {"id": "a", "type": "frame"}]})");
  // The folders are made after the engine has started and with "motion" first, yet the list must
  // hold both with "brand" leading. It therefore cannot be a list fixed at start or one in
  // creation order.
  for (const char* name : {"motion", "brand"}) {
    ASSERT_TRUE(fsx::MkdirAll(f.home.dir / (std::string("skills/") + name), 0755));
    fsx::TestDir::Write(f.home.dir / (std::string("skills/") + name + "/SKILL.md"), "# skill");
  }
  const json::Value s = f.On("");
  ASSERT_TRUE(s.Get("problems").IsArray());
  // Only the presence of a problem is checked, so validation may word or split its findings
  // differently without breaking this test.
  EXPECT_GE(s.Get("problems").Size(), 1u);
  // The raw string needs a delimiter of its own because the text contains a closing parenthesis
  // followed by a quote, which would end a plain one.
  EXPECT_EQ(Text(s.Get("skills")), R"j(["brand (user)","motion (user)","vantle (bundled)"])j");
}

TEST(OverviewTest, VectorizerPrefersRecraftThenATracingProgram) {
  // The programs are looked up on the login shell's search path too, which would find the
  // machine's own potrace whatever PATH the cases set.
  base::ScopedEnv shell("SHELL", "/nonexistent/shell");
  fsx::TestDir bin;
  testing::WriteProgram(bin / "potrace");
  fsx::TestDir emptyBin;
  struct Case {
    std::string recraftKey;
    std::string path;
    std::string want;
  };
  // The last case offers both the key and the program, so it is the one that proves the order of
  // preference.
  const Case cases[] = {
      {"", emptyBin.Path(), "none"},
      {"", bin.Path(), "potrace"},
      {"r-key", bin.Path(), "recraft"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.want);
    // Declared before the fixture, so the engine starts, answers and is released while this case's
    // PATH is set.
    base::ScopedEnv path("PATH", c.path);
    Fixture f(R"({"children": []})");
    // The home's configuration is copied and only the key changed, so the other settings stay as
    // the engine started with them.
    config::Config next = f.home.cfg;
    next.RecraftAPIKey = c.recraftKey;
    f.e->ApplySettings(next);
    const json::Value s = f.On("");
    EXPECT_EQ(s.Get("vectorizer").AsString(), c.want);
    EXPECT_EQ(s.Get("providers").Get("recraft").AsBool(), !c.recraftKey.empty());
  }
}

TEST(StyleTest, VariablesThemesAndArchetypes) {
  struct Case {
    std::string_view root;
    std::string want;
  };
  // The second case has members of the wrong kind: an array of variables becomes an empty object,
  // while themes is passed through even as a string.
  const Case cases[] = {
      {R"({"children": []})", R"({"archetypes":[*],"themes":null,"variables":{}})"},
      {R"({"children": [], "variables": [1], "themes": "dark"})",
       R"({"archetypes":[*],"themes":"dark","variables":{}})"},
      {R"({"children": [], "variables": {"brand": {"type": "color", "value": "#f00"}}, "themes": {"dark": {}}})",
       R"({"archetypes":[*],"themes":{"dark":{}},"variables":{"brand":{"type":"color","value":"#f00"}}})"},
  };
  // "*" stands for the catalog's archetype names, all 85 in byte order.
  const std::vector<std::string> names = styles::Names();
  // Pins the size of the catalog: adding or removing an archetype means changing this number too.
  ASSERT_EQ(names.size(), 85u);
  std::string quoted;
  // Puts a comma before every name but the first, so the names x and y become "x","y", ready to
  // replace the star between the brackets.
  for (const std::string& n : names) quoted += (quoted.empty() ? "\"" : ",\"") + n + "\"";
  for (const Case& c : cases) {
    Fixture f(c.root);
    // Revision and content are both compared afterwards, so a write that left the revision alone
    // would still be noticed.
    const int64_t rev = f.d->Revision();
    const std::string before = f.d->Content().value();
    auto style = f.e->Style(base::Background(), *f.d);
    ASSERT_TRUE(style) << style.error().Text();
    EXPECT_EQ(Text(*style), base::ReplaceAll(c.want, "*", quoted));
    EXPECT_EQ(f.d->Revision(), rev);
    EXPECT_EQ(f.d->Content().value(), before) << "the document is not changed";
  }
}

}  // namespace
}  // namespace vantle::engine
