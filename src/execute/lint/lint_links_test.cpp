// Broken links and after-delay loops, on screens made from JSON.
#include "execute/lint/lint_links.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "execute/lint/lint_testing.h"
#include "layout/expand.h"

namespace vantle::execute {
namespace {

using linttest::lintDoc;
using linttest::click;
using linttest::layer;
using linttest::navigate;

// Pages P (screens A, B with the nested layer b1, the component K) and Q (screen C); kids go
// into A.
std::string pages(std::string_view kids) {
  // Only B is a screen that A can open. The others are there to fail in different ways: b1 is
  // nested, K is reusable and Q is a page, so none of them is a link target, while C is a screen
  // but on the other page. A is a column, so kids can go in without coordinates.
  return fmt::format(R"([
      {{"id":"P","type":"page","name":"One","children":[
        {{"id":"A","type":"frame","name":"Home","layout":"vertical","x":0,"y":0,"width":390,
          "height":800,"children":[{}]}},
        {{"id":"B","type":"frame","name":"Details","x":500,"y":0,"width":390,"height":800,
          "children":[{{"id":"b1","type":"frame","width":10,"height":10}}]}},
        {{"id":"K","type":"frame","name":"Card","reusable":true,"x":1000,"y":0,"width":100,
          "height":100}}]}},
      {{"id":"Q","type":"page","name":"Two","children":[
        {{"id":"C","type":"frame","name":"Other","x":0,"y":0,"width":390,"height":800}}]}}])",
                     kids);
}

// The verb follows the number of broken reactions, not of layers: three on one button are listed
// as one name with a count, yet take "link". "Home" is the name pages() gives screen A.
std::string gone(std::string_view layers, std::string_view verb) {
  return fmt::format(
      "in \"Home\", {} {} to a screen that no longer exists, so a click does nothing; point it "
      "at a top-level frame's id, or remove the link",
      layers, verb);
}
// Here each entry of layers also carries the target's name, as in "Button" (to "Other"), because
// brokenLinks adds it before joining.
std::string away(std::string_view layers, std::string_view verb) {
  return fmt::format(
      "in \"Home\", {} {} to another page, which this screen's prototype cannot open; link to a "
      "frame on its own page",
      layers, verb);
}

TEST(BrokenLinks, GoneAndAway) {
  struct Case {
    std::string name;
    std::string kids;
    std::vector<std::string> warned;  // destinations the link guard warned about
    std::vector<std::string> want;
  };
  // In "gone before away" the link to C comes first in the document, yet its finding comes second,
  // since brokenLinks gathers the two kinds in separate lists and writes the gone ones first. A
  // reaction list that does not parse makes it pass over that layer without a finding.
  const Case cases[] = {
      {"a button to a deleted frame", layer("btn", "Button", navigate("deleted")), {},
       {gone(R"("Button")", "links")}},
      {"two unnamed layers",
       layer("r1", "", navigate("deleted")) + "," + layer("r2", "", click("overlay", "x")), {},
       {gone(R"("rectangle r1", "rectangle r2")", "link")}},
      {"three broken reactions on one layer",
       layer("btn", "Button",
             navigate("x") + "," + navigate("y") + "," + click("overlay", "deleted")),
       {},
       {gone("\"Button\" (3\u00d7)", "link")}},
      {"a nested layer, a component and a page are no screens",
       layer("btn", "Button", navigate("b1") + "," + navigate("K") + "," + navigate("Q")), {},
       {gone("\"Button\" (3\u00d7)", "link")}},
      {"a screen on another page", layer("btn", "Button", navigate("C")), {},
       {away(R"("Button" (to "Other"))", "links")}},
      {"gone before away",
       layer("btn", "Button", navigate("C")) + "," + layer("x", "Link", navigate("deleted")), {},
       {gone(R"("Link")", "links"), away(R"("Button" (to "Other"))", "links")}},
      {"destinations the guard warned about",
       layer("btn", "Button", navigate("C")) + "," + layer("x", "Link", navigate("removed")),
       {"C", "removed"},
       {}},
      {"links that work and links that open nothing",
       layer("btn", "Button", navigate("B") + "," + click("back") + "," + click("close")), {},
       {}},
      {"a list that does not parse",
       R"({"id":"btn","type":"rectangle","width":10,"height":10,"reactions":"nope"})", {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    lintDoc d(pages(c.kids));
    const std::set<std::string, std::less<>> warned(c.warned.begin(), c.warned.end());
    const std::vector<lintFinding> got = brokenLinks(d.tree, warned, d.screen("A").screen, screens(d.tree));
    // Comparing the full list of texts checks number and order as well; the kind is not part of
    // the text, so the next line checks it.
    EXPECT_EQ(linttest::texts(got), c.want);
    for (const lintFinding& f : got) EXPECT_EQ(f.kind, lintBrokenLink);
  }
}

// A screen of page P whose reactions are after-delay moves to each of next (or, for "back" and
// "close", those actions); extra goes into its members.
std::string moving(std::string_view id, std::vector<std::string_view> next,
                   std::string_view extra = "") {
  std::string reactions;
  for (std::string_view to : next) {
    if (!reactions.empty()) reactions += ",";
    // These two actions open no screen and so carry no destination. It also means that no screen
    // used as a target here may have the id "back" or "close".
    if (to == "back" || to == "close") {
      reactions += fmt::format(R"({{"trigger":"after-delay","action":"{}"}})", to);
    } else {
      reactions +=
          fmt::format(R"({{"trigger":"after-delay","action":"navigate","destination":"{}"}})", to);
    }
  }
  // The name "Screen {0}" has to match what loop() writes. extra follows the reactions array, so
  // it starts with a comma.
  return fmt::format(R"({{"id":"{0}","type":"frame","name":"Screen {0}","width":100,"height":100,
                          "reactions":[{1}]{2}}})",
                     id, reactions, extra);
}

// The caller repeats the first id at the end, as the finding does: A, B, A gives "Screen A" →
// "Screen B" → "Screen A".
std::string loop(std::vector<std::string_view> ids) {
  std::string names;
  for (std::string_view id : ids) {
    if (!names.empty()) names += " \u2192 ";
    names += fmt::format("\"Screen {}\"", id);
  }
  return names +
         " move on by themselves after a delay and never stop; unless that is a loop on purpose, "
         "end it with a click instead of an after-delay";
}

TEST(AfterDelayLoops, LoopsThroughTheLintScreens) {
  // B and C form the loop, while A and D only lead into it, at B and at C. That lets one set of
  // screens cover starts on the loop and outside it.
  const std::string abcb = moving("A", {"B"}) + "," + moving("B", {"C"}) + "," +
                           moving("C", {"B"}) + "," + moving("D", {"C"});
  struct Case {
    std::string name;
    std::string page;  // screens of page P
    std::string other;  // screens of page Q
    // Order matters: the first of these on a loop is where its text starts, and findings follow
    // this order.
    std::vector<std::string> lint;
    std::vector<std::string> want;
  };
  // With lint screens D, A, B, C, the walk from D passes D, C, B and meets C again at position 1,
  // so C and B are stored under the key B and D under none. A stops at the known B and reports
  // nothing. B then reports from the stored key, and C adds nothing because that key was already
  // reported.
  const Case cases[] = {
      {"two screens, the first touched", moving("A", {"B"}) + "," + moving("B", {"A"}), "",
       {"A"}, {loop({"A", "B", "A"})}},
      {"two screens, the second touched", moving("A", {"B"}) + "," + moving("B", {"A"}), "",
       {"B"}, {loop({"B", "A", "B"})}},
      {"two screens, both touched", moving("A", {"B"}) + "," + moving("B", {"A"}), "",
       {"A", "B"}, {loop({"A", "B", "A"})}},
      {"a chain into a loop that does not pass the start", abcb, "", {"A"}, {}},
      {"the loop from its first screen", abcb, "", {"B"}, {loop({"B", "C", "B"})}},
      {"the loop from its second screen", abcb, "", {"C"}, {loop({"C", "B", "C"})}},
      {"the start outside, then a screen on the loop", abcb, "", {"A", "C"},
       {loop({"C", "B", "C"})}},
      {"a screen on the loop after a chain that passed it", abcb, "", {"A", "B"},
       {loop({"B", "C", "B"})}},
      {"chains meeting on the loop", abcb, "", {"D", "A", "B", "C"}, {loop({"B", "C", "B"})}},
      {"a loop of three named from the first lint screen",
       moving("A", {"B"}) + "," + moving("B", {"C"}) + "," + moving("C", {"A"}), "", {"C", "A"},
       {loop({"C", "A", "B", "C"})}},
      {"two loops in the order of their screens",
       moving("A", {"B"}) + "," + moving("B", {"A"}) + "," + moving("C", {"D"}) + "," +
           moving("D", {"C"}),
       "", {"C", "A"}, {loop({"C", "D", "C"}), loop({"A", "B", "A"})}},
      {"a transition to the screen itself", moving("A", {"A"}), "", {"A"}, {}},
      {"back ends the chain", moving("A", {"back"}) + "," + moving("B", {"A"}), "", {"B"}, {}},
      {"close ends the chain", moving("A", {"close"}) + "," + moving("B", {"A"}), "", {"B"}, {}},
      {"the first opening reaction leads on",
       moving("A", {"back", "B"}) + "," + moving("B", {"A", "C"}) + "," + moving("C", {"A"}), "",
       {"A"}, {loop({"A", "B", "A"})}},
      {"a hidden screen ends the chain",
       moving("A", {"H"}) + "," + moving("H", {"A"}, R"(,"visible":false)"), "", {"A", "H"}, {}},
      {"a screen of another page ends the chain", moving("A", {"C"}), moving("C", {"A"}),
       {"A", "C"}, {}},
      {"a link to a gone screen ends the chain", moving("A", {"gone"}), "", {"A"}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    lintDoc d(fmt::format(R"([{{"id":"P","type":"page","children":[{}]}},
                              {{"id":"Q","type":"page","children":[{}]}}])",
                          c.page, c.other));
    std::vector<json::Value> lint;
    for (const std::string& id : c.lint) lint.push_back(d.stored(id));
    const screenTable table = screens(d.tree);
    // The whole tree expanded, and only the lint screens with the rest expanded on demand.
    expandedLayers whole(d.expanded);
    // Only the lint screens are expanded up front. With A alone in the list, B is expanded when
    // the walk from A asks for its successor. This object keeps a pointer to d.tree, so d has to
    // live as long as it does.
    expandedLayers some(layout::ExpandLayers(d.tree, lint), d.tree);
    // Both ways of filling expandedLayers must lead to the same findings.
    for (expandedLayers* tops : {&whole, &some}) {
      const std::vector<lintFinding> got = afterDelayLoops(lint, *tops, table);
      EXPECT_EQ(linttest::texts(got), c.want);
      for (const lintFinding& f : got) EXPECT_EQ(f.kind, lintLoop);
    }
  }
}

TEST(ExpandedLayers, OnDemandAsTheWholeExpansion) {
  // B holds a ref to K, so expanding B on its own still has to resolve a component outside it. H
  // is hidden and k is nested.
  lintDoc d(R"([{"id":"P","type":"page","children":[
      {"id":"A","type":"frame","width":10,"height":10},
      {"id":"B","type":"frame","width":10,"height":10,"children":[{"id":"I","type":"ref","ref":"K"}]},
      {"id":"H","type":"frame","visible":false,"width":10,"height":10},
      {"id":"K","type":"frame","reusable":true,"width":10,"height":10,
       "children":[{"id":"k","type":"rectangle","width":5,"height":5}]}]}])");
  expandedLayers whole(d.expanded);
  expandedLayers some(layout::ExpandLayers(d.tree, {d.stored("A")}), d.tree);
  // B is asked for twice: the first call expands and stores it, the second must find the stored
  // entry. The nested k and the unknown id must give nullptr from both objects.
  for (std::string_view id : {"A", "B", "H", "K", "k", "nothing", "B"}) {
    SCOPED_TRACE(id);
    const json::Value* want = whole.find(id);
    const json::Value* got = some.find(id);
    // This ends the test on a mismatch, so below it a check of want alone is enough before both
    // pointers are read.
    ASSERT_EQ(got == nullptr, want == nullptr);
    if (want != nullptr) {
      // The pointers lead into two separate maps, so the contents are compared, not the addresses.
      EXPECT_EQ(doc::testing::Text(*got), doc::testing::Text(*want));
    }
  }
}

}  // namespace
}  // namespace vantle::execute
