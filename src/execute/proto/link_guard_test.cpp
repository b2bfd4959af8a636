/*
 * Runs the link guard on small JSON documents and pins the exact wording of its refusals and
 * warnings. Most tests are tables of before and after trees: the before tree is snapshotted, the
 * after tree becomes the working tree, and the guard judges the difference. Two situations are
 * driven by hand, because they look at state that outlives one call: the remembered destinations
 * and warnings that were there earlier. The last test checks on its own which layers count as link
 * targets.
 */
#include "execute/proto/link_guard.h"

#include <gtest/gtest.h>

#include "doc/doc_testing.h"

namespace vantle::execute {
namespace {

using doc::testing::JSON;

// What a run keeps that the guard reads and writes.
struct guardRun {
  // Assigned after the snapshot is taken, the way a run's snippet changes the tree between
  // snapshot and check.
  schema::Document tree;
  std::set<std::string, std::less<>> linkWarned;
  std::vector<std::string> warnings;

  // The view holds references to the three members, so it must not outlive this object; what the
  // guard writes through it shows up here.
  guardView view() { return {tree, linkWarned, warnings}; }
};

// Two screens A and B on a flat document; the test adds layers and members around them.
std::string Flat(std::string_view aExtra, std::string_view aKids = "", std::string_view more = "") {
  // The pieces are spliced in as raw text, so separators are the caller's job: aExtra and more
  // must start with a comma, while aKids is a bare list of children. Flat("") gives an A without
  // children next to B.
  return std::string(R"({"children":[{"id":"A","type":"frame","name":"Home")") + std::string(aExtra) +
         R"(,"children":[)" + std::string(aKids) + R"(]},{"id":"B","type":"frame","name":"Next"})" +
         std::string(more) + "]}";
}

// One before/after pair. An empty wantError means the guard must accept the after tree, and
// wantWarnings left out means that no warning may appear, for refused cases too.
struct Case {
  const char* name;
  std::string before;
  std::string after;
  std::string wantError;
  std::vector<std::string> wantWarnings = {};
};

// Each case gets a fresh guardRun, so warnings and remembered destinations cannot leak from one
// row into the next.
void RunCases(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    guardRun st;
    const linksBefore snap = snapshotLinks(schema::Document(JSON(c.before)));
    st.tree = schema::Document(JSON(c.after));
    auto got = linkGuard(st.view(), snap);
    // The whole message is compared, not a part of it, so rewording a refusal in the guard means
    // changing the rows here. A failed row does not stop the later ones.
    EXPECT_EQ(got ? "" : got.error().Text(), c.wantError) << c.name;
    // Compared as a list, so the order of the warnings counts as well as their text.
    EXPECT_EQ(st.warnings, c.wantWarnings) << c.name;
  }
}

// Left open right after "destination": the user appends the quoted id and the closing brackets, as
// in "B"}]}, and may add more layers after that.
const std::string kBtnTo = R"({"id":"btn","type":"rectangle","name":"Btn","reactions":[{"trigger":"click","action":"navigate","destination":)";

TEST(LinkGuard, Reactions) {
  // The same dead link serves two rows with opposite results: refused when the run introduces it,
  // accepted when it was there before and only turns up again in a copy.
  const std::string broken = kBtnTo + R"("gone"}]})";
  // Layers without a name are called by their id, which is why some messages say "t". The two
  // overlay rows differ only in the reusable frame around the layer: opening A from within A is
  // refused, but not when the layer belongs to a component.
  RunCases({
      {"valid new link", Flat(""), Flat("", kBtnTo + R"("B"}]})"), ""},
      {"broken link written by hand", Flat(""), Flat("", broken),
       R"("Btn": reactions[0]: destination "gone" is not a layer in the document; use the id of a top-level frame)"},
      {"broken link carried by a copy", Flat("", broken),
       Flat("", broken, R"(,{"id":"A2","type":"frame","children":[)" + kBtnTo + R"("gone"}],"id":"btn2"}]})"),
       ""},
      {"link by name", Flat(""), Flat("", kBtnTo + R"("Next"}]})"),
       R"("Btn": reactions[0]: "Next" is a frame name; use its id "B")"},
      {"link into a layer", Flat(""), Flat("", kBtnTo + R"("inner"}]},{"id":"inner","type":"frame"})"),
       R"("Btn": reactions[0]: destination "inner" is inside another layer; link to the top-level frame that holds it)"},
      {"not parseable", Flat(""), Flat(R"(,"reactions":[{"trigger":"hover","action":"back"}])"),
       R"("Home": reactions[0]: trigger is "click" or "after-delay", not "hover")"},
      {"after-delay on a nested layer", Flat(""),
       Flat("", R"({"id":"t","type":"text","reactions":[{"trigger":"after-delay","action":"back"}]})"),
       R"("t": reactions[0]: after-delay goes on the screen itself (a top-level frame), not on a layer in it)"},
      {"second after-delay", Flat(""),
       Flat(R"(,"reactions":[{"trigger":"after-delay","action":"navigate","destination":"B"},{"trigger":"after-delay","action":"back"}])"),
       R"("Home": reactions[1]: a screen has one after-delay; this is a second)"},
      {"overlay onto its own screen", Flat(""),
       Flat("", R"({"id":"o","type":"text","name":"Open","reactions":[{"trigger":"click","action":"overlay","destination":"A"}]})"),
       R"("Open": reactions[0]: an overlay opens another frame over "Home", not "Home" itself)"},
      {"overlay onto its own screen inside a component", Flat(""),
       Flat("", R"({"id":"C","type":"frame","reusable":true,"children":[{"id":"o","type":"text","name":"Open",)"
                R"("reactions":[{"trigger":"click","action":"overlay","destination":"A"}]}]})"),
       ""},
      {"link to a component", Flat(""),
       Flat("", kBtnTo + R"("C"}]},{"id":"C","type":"frame","name":"Card","reusable":true})"),
       R"("Btn": reactions[0]: destination "Card" is a component; link to a frame that uses it)"},
  });
}

TEST(LinkGuard, RemovedScreensAndOtherPages) {
  // Page p1 holds two links to B, one nested in A and one on a top-level rectangle; p2 holds C.
  const std::string paged = R"({"children":[
    {"id":"p1","type":"page","children":[{"id":"A","type":"frame","name":"Home","children":[)" +
                            kBtnTo + R"("B"}]},{"id":"b2","type":"rectangle","name":"Also","reactions":[{"trigger":"click","action":"navigate","destination":"B"}]}]},
      {"id":"B","type":"frame","name":"Next"}]},
    {"id":"p2","type":"page","children":[{"id":"C","type":"frame","name":"Far"}]}]})";
  // The same tree without B. Both links keep their values, so only the loss of their target can
  // make the guard speak.
  const std::string deleted = R"({"children":[
    {"id":"p1","type":"page","children":[{"id":"A","type":"frame","name":"Home","children":[)" +
                              kBtnTo + R"("B"}]},{"id":"b2","type":"rectangle","name":"Also","reactions":[{"trigger":"click","action":"navigate","destination":"B"}]}]}]},
    {"id":"p2","type":"page","children":[{"id":"C","type":"frame","name":"Far"}]}]})";
  // Doubtful links give warnings, so wantError stays empty. The name "Next" must come from the
  // snapshot, since the after tree no longer has that screen. In the last row x has values of the
  // wrong shape, yet passes because it lies beside a page and not on one.
  RunCases({
      {"deleting a screen warns once per link", paged, deleted, "",
       {R"("Btn" links to "Next", which this run removed; the link does nothing now)",
        R"("Also" links to "Next", which this run removed; the link does nothing now)"}},
      {"link to another page", R"({"children":[{"id":"p1","type":"page","children":[{"id":"A","type":"frame"}]},
          {"id":"p2","type":"page","children":[{"id":"C","type":"frame","name":"Far"}]}]})",
       R"({"children":[{"id":"p1","type":"page","children":[{"id":"A","type":"frame","name":"Home","reactions":[{"trigger":"click","action":"navigate","destination":"C"}]}]},
          {"id":"p2","type":"page","children":[{"id":"C","type":"frame","name":"Far"}]}]})",
       "", {R"("Home" links to "Far" on another page; a prototype only opens frames on its own page)"}},
      {"layers beside pages are never checked", R"({"children":[{"id":"p1","type":"page"}]})",
       R"({"children":[{"id":"p1","type":"page"},{"id":"x","type":"frame","flowStart":5,"prototype":1}]})", ""},
  });

  // The removed destination is remembered for the later link checks of the run.
  guardRun st;
  // Done by hand because RunCases keeps its guardRun to itself, and linkWarned has to be read
  // after the call.
  linksBefore snap = snapshotLinks(schema::Document(JSON(paged)));
  st.tree = schema::Document(JSON(deleted));
  ASSERT_TRUE(linkGuard(st.view(), snap).has_value());
  // The set holds the id of the destination, not that of the linking layer.
  EXPECT_TRUE(st.linkWarned.contains("B"));
}

TEST(LinkGuard, PrototypeAndFlowStart) {
  // Place and value are judged separately: a valid prototype is refused on a frame but accepted on
  // a page or on a root without pages, and a flowStart of two spaces is refused even on a screen.
  RunCases({
      {"prototype on a frame", Flat(""), Flat(R"(,"prototype":{"device":"none"})"),
       R"("Home": prototype settings go on a page, like Update(pageId, {prototype: {device: "none"}}), or on the document when it has no pages)"},
      {"prototype on the flat root", R"({"children":[]})", R"({"prototype":{"device":"none"},"children":[]})", ""},
      {"prototype on a page", R"({"children":[{"id":"p","type":"page"}]})",
       R"({"children":[{"id":"p","type":"page","prototype":{"device":"auto"}}]})", ""},
      {"flowStart on a screen", Flat(""), Flat(R"(,"flowStart":"Onboarding")"), ""},
      {"flowStart nested", Flat(""), Flat("", R"({"id":"f","type":"frame","name":"In","flowStart":"x"})"),
       R"("In": flowStart goes on a top-level frame, where a flow can start)"},
      {"flowStart blank", Flat(""), Flat(R"(,"flowStart":"  ")"),
       R"("Home": flowStart is the flow's name, like "Onboarding", not "  "; null removes it)"},
  });
}

TEST(LinkGuard, ScrollingAndFixedLayers) {
  // Hugs on y, the very axis it scrolls along, so it can never scroll.
  const std::string list = R"({"id":"L","type":"frame","name":"List","width":100,"height":"hug","overflow":"scroll-y"})";
  // The same list with a height of 300, the state before the height turns to "hug".
  const std::string listFixed = R"({"id":"L","type":"frame","name":"List","width":100,"height":300,"overflow":"scroll-y"})";
  const std::string fixedKid = R"({"id":"bar","type":"rectangle","name":"Bar","scrollPosition":"fixed"})";
  // Starts with a comma because it is passed as Flat's last argument. k is a direct child of the
  // component and kk lies one level deeper, for the two override paths.
  const std::string comp = R"(,{"id":"Comp","type":"frame","reusable":true,"children":[{"id":"k","type":"frame","children":[{"id":"kk","type":"text"}]}]})";
  // A width of 0 and a missing height both count as hugging. Some rows keep the property's value
  // and change only its surroundings: height 300 to "hug" brings the warning, and moving the fixed
  // bar into a group brings a refusal, while width 100 to 200 leaves y hugging as before and stays
  // silent. The component is in both trees of the override rows, so only the instance is new.
  RunCases({
      {"overflow on a hugging frame", Flat(""), Flat("", list), "",
       {R"("List" hugs its content on y, so it never scrolls; give it a fixed or fill height)"}},
      {"scroll on a frame hugging both ways", Flat(""),
       Flat("", R"({"id":"L","type":"frame","name":"List","overflow":"scroll","width":0})"), "",
       {R"("List" hugs its content on x and y, so it never scrolls; give it a fixed or fill width and height)"}},
      {"overflow on a screen", Flat(""), Flat(R"(,"overflow":"scroll")"),
       R"("Home": overflow goes on a frame inside a screen; a screen taller than its viewport scrolls by itself)"},
      {"overflow on a text", Flat(""), Flat("", R"({"id":"t","type":"text","overflow":"scroll"})"),
       R"("t": overflow goes on a frame, not a text)"},
      {"width from a number to hug re-checks", Flat("", listFixed),
       Flat("", R"({"id":"L","type":"frame","name":"List","width":100,"height":"hug","overflow":"scroll-y"})"), "",
       {R"("List" hugs its content on y, so it never scrolls; give it a fixed or fill height)"}},
      {"an unrelated change does not re-check", Flat("", list),
       Flat("", R"({"id":"L","type":"frame","name":"List","width":200,"height":"hug","overflow":"scroll-y","fill":"#fff"})"), ""},
      {"fixed layer on a screen", Flat(""), Flat("", fixedKid), ""},
      {"fixed layer moved into a group", Flat("", fixedKid),
       Flat("", R"({"id":"g","type":"group","children":[)" + fixedKid + "]}"),
       R"("Bar": scrollPosition goes on a direct child of a screen (a top-level frame), which stays put while the screen scrolls)"},
      {"sticky", Flat(""), Flat("", R"({"id":"s","type":"text","scrollPosition":"sticky"})"),
       R"("s": scrollPosition "sticky" is not supported yet; use "fixed", or null to scroll with the screen)"},
      {"fixed override on a direct child of a top-level instance", Flat("", "", comp),
       Flat("", "", comp + R"(,{"id":"I","type":"ref","ref":"Comp","descendants":{"k":{"scrollPosition":"fixed"}}})"), ""},
      {"fixed override deeper down", Flat("", "", comp),
       Flat("", "", comp + R"(,{"id":"I","type":"ref","name":"Inst","ref":"Comp","descendants":{"k/kk":{"scrollPosition":"fixed"}}})"),
       R"("Inst/kk": scrollPosition goes on a direct child of a screen (a top-level frame), which stays put while the screen scrolls)"},
  });
}

TEST(LinkGuard, RefusalDropsTheWarningsOfThatCall) {
  guardRun st;
  // A warning from before the call shows that a refusal drops only what the call itself gathered.
  st.warnings = {"earlier"};
  linksBefore snap = snapshotLinks(schema::Document(JSON(Flat(""))));
  // The order matters: List, which has no size and so hugs, would earn a warning first, and only
  // then does the flowStart on t refuse the run.
  st.tree = schema::Document(JSON(Flat("", R"({"id":"L","type":"frame","name":"List","overflow":"scroll-y"},)"
                                        R"({"id":"t","type":"text","flowStart":"x"})")));
  auto got = linkGuard(st.view(), snap);
  // Asserted, not expected, because the next line reads the error, which exists only on failure.
  ASSERT_FALSE(got.has_value());
  EXPECT_EQ(got.error().Text(), R"("t": flowStart goes on a top-level frame, where a flow can start)");
  EXPECT_EQ(st.warnings, std::vector<std::string>{"earlier"});
}

// Only f and i qualify: c is itself a component, j is an instance of a rectangle, and r and g are
// neither frames nor instances. i counts because the component it refers to is a frame.
TEST(Screens, LinkTargets) {
  schema::Document d(JSON(R"({"children":[{"id":"p","type":"page","children":[
    {"id":"f","type":"frame"},{"id":"c","type":"frame","name":"Comp","reusable":true},
    {"id":"i","type":"ref","ref":"c","name":"Use"},{"id":"j","type":"ref","ref":"r"},
    {"id":"r","type":"rectangle"},{"id":"g","type":"group"}]}]})"));
  screenTable t = screens(d);
  // Must come before the lookups, as operator[] adds an empty entry for a missing id and would
  // change the size.
  ASSERT_EQ(t.size(), 2u);
  // f has no name, so its id stands in.
  EXPECT_EQ(t["f"].name, "f");
  EXPECT_EQ(t["f"].page, "p");
  EXPECT_EQ(t["i"].name, "Use");
}

}  // namespace
}  // namespace vantle::execute
