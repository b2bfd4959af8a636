// Settling after a run: letter spacing in pixels, placeholders of the actor's screens, and the
// run-level wiring (a bad letter spacing fails the run; canvas edits get no overlap warnings).
#include "execute/run_settle.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "base/context.h"
#include "base/gofmt.h"
#include "execute/edit_testing.h"
#include "execute/runtime.h"

namespace vantle::execute {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// The unit picks the factor: "-0.02em" at 16 gives -0.02 * 16 = -0.32, and "10%" at 20 gives 10 *
// 20 / 100 = 2. The "1px" row passes size 0 to show that pixel text does not depend on the font
// size, and "1e-1em" that an exponent may stand before the unit.
TEST(LetterSpacingPx, Conversions) {
  struct Case {
    json::Value in;
    double size;
    json::Value want;
  };
  const Case cases[] = {
      {"-0.02em", 16, -0.32},  {"10%", 20, 2.0},       {"1.5px", 16, 1.5},
      {"1.5", 16, 1.5},        {" 0.1em ", 24, 2.4},   {"1e-1em", 10, 1.0},
      {"0.33333em", 1, 0.3333}, {"1px", 0, 1.0},        {3.25, 16, 3.25},
      {"$tracking", 16, "$tracking"}, {"$", 16, "$"} /* too short for a reference */,
  };
  for (const Case& c : cases) {
    auto got = letterSpacingPx(c.in, c.size);
    // The lone "$" is the one row that must be refused, so its want column is not compared.
    if (c.in.IsString() && c.in.AsString() == "$") {
      EXPECT_FALSE(got.has_value());
      continue;
    }
    ASSERT_TRUE(got.has_value()) << doc::testing::Text(c.in) << ": " << got.error().Text();
    EXPECT_EQ(*got, c.want) << doc::testing::Text(c.in);
  }
}

TEST(LetterSpacingPx, RefusesOtherUnitsAndWords) {
  // The size is a valid 16, so each refusal comes from the text alone. "2EM" pins that units are
  // case sensitive, "1e999px" that a number beyond the range of a double is refused and not turned
  // into infinity, and "" that empty text is an error and not zero.
  for (std::string_view bad : {"2EM", "1.2rem", "wide", "em", "", "1e999px", "NaN", "1.2 em x"}) {
    auto got = letterSpacingPx(json::Value(bad), 16);
    ASSERT_FALSE(got.has_value()) << bad;
    EXPECT_EQ(got.error().Text(),
              "letterSpacing takes px as a number (-0.32) or a string in em, % or px "
              "(\"-0.02em\"), not " +
                  base::Quote(bad));
  }
}

// The fifth decimal decides: 1.23456 goes up to 1.2346, while a whole number passes through
// unchanged.
TEST(RoundPx, FourDecimals) {
  EXPECT_EQ(roundPx(-0.02 * 16), -0.32);
  EXPECT_EQ(roundPx(1.23456), 1.2346);
  EXPECT_EQ(roundPx(2), 2);
}

// Makes a state that holds a tree and nothing else; a test that needs touched ids, variables, a
// context or earlier screens sets them itself before it settles.
runtimeState stateWith(std::string_view children) {
  runtimeState st;
  st.tree.Root = json::Value::Object();
  schema::SetChildren(st.tree.Root, doc::testing::JSON(children));
  return st;
}

// Find returns the first node with the id, so this cannot read a later node that shares it.
json::Value spacingOf(const runtimeState& st, std::string_view id) {
  return st.tree.Find(id).node.Get("letterSpacing");
}

TEST(SettleLetterSpacing, TouchedSubtreesOnly) {
  runtimeState st = stateWith(R"([
    {"id":"f","type":"frame","children":[
      {"id":"a","type":"text","name":"A","fontSize":16,"letterSpacing":"-0.02em"},
      {"id":"b","type":"text","name":"B","fontSize":"$size","letterSpacing":"10%"}]},
    {"id":"c","type":"text","name":"C","fontSize":16,"letterSpacing":"1em"}])");
  // Resolves B's "$size" to 20, so its "10%" becomes 2.0 and no default-size warning is expected.
  st.tree.Root.Set("variables", doc::testing::JSON(R"({"size":{"type":"number","value":20}})"));
  // The second "f" meets values that are already numbers and must leave them alone; "gone" names
  // no node and must be passed over without failing the run.
  st.out.touched = {"f", "f", "gone"};
  ASSERT_TRUE(settleLetterSpacing(st));
  EXPECT_EQ(spacingOf(st, "a"), json::Value(-0.32));
  EXPECT_EQ(spacingOf(st, "b"), json::Value(2.0));
  EXPECT_EQ(spacingOf(st, "c"), json::Value("1em"));  // untouched: left for a later run
  EXPECT_THAT(st.out.warnings, IsEmpty());
}

// The size comes from the node's own fontSize, then from its text style, then from the default 16.
// Styled takes 24 from Body, so 0.1em is 2.4; Bare has neither, so it gets 1.6 and a warning.
TEST(SettleLetterSpacing, FontSizeFromTextStyleOrDefault) {
  runtimeState st = stateWith(R"([
    {"id":"s","type":"text","name":"Styled","textStyle":"Body","letterSpacing":"0.1em"},
    {"id":"n","type":"text","name":"Bare","letterSpacing":"0.1em"},
    {"id":"v","type":"text","name":"Var","fontSize":"$nope","textStyle":"Body","letterSpacing":"0.1em"}])");
  st.tree.Root.Set("textStyles", doc::testing::JSON(R"({"Body":{"fontSize":24}})"));
  st.out.touched = {"s", "n", "v"};
  ASSERT_TRUE(settleLetterSpacing(st));
  EXPECT_EQ(spacingOf(st, "s"), json::Value(2.4));
  EXPECT_EQ(spacingOf(st, "n"), json::Value(1.6));
  // A fontSize that is present but unresolved is not replaced by the style's.
  EXPECT_EQ(spacingOf(st, "v"), json::Value(1.6));
  EXPECT_THAT(st.out.warnings,
              ElementsAre("text \"Bare\": letterSpacing \"0.1em\" is taken at the default 16px "
                          "font size; set fontSize",
                          "text \"Var\": letterSpacing \"0.1em\" is taken at the default 16px "
                          "font size; set fontSize"));
}

// Each touched id visits its node and everything below it, in touch order and each node before
// its children; an id touched twice is visited twice (a "$" reference with a relative-looking
// name warns each time), and an id names the first node that has it.
TEST(SettleLetterSpacing, VisitsInTouchOrder) {
  // V's "$em" is a reference and stays text after a visit, so its warnings count the visits that
  // reach it. D1 turns into the number 1.6 on its first visit and so warns once.
  constexpr std::string_view tree = R"([
    {"id":"d0","type":"frame","name":"D0","children":[
      {"id":"d1","type":"text","name":"D1","letterSpacing":"0.1em","children":[
        {"id":"d2","type":"frame","name":"D2","children":[
          {"id":"v","type":"text","name":"V","letterSpacing":"$em"}]}]}]},
    {"id":"dup","type":"text","name":"First","fontSize":10,"letterSpacing":"10%"},
    {"id":"x","type":"frame","children":[
      {"id":"dup","type":"text","name":"Second","fontSize":10,"letterSpacing":"10%"}]}])";
  auto warning = [](std::string_view name, std::string_view v) {
    return fmt::format("text \"{}\": letterSpacing \"{}\" is taken at the default 16px font "
                       "size; set fontSize",
                       name, v);
  };
  runtimeState st = stateWith(tree);
  // Traced: "d2" reaches V; "d0" reaches D1, then V; "d1", "document" and the last "d2" reach V
  // once each. That makes the six warnings below in that order; the "dup" nodes have a fontSize
  // and add none.
  st.out.touched = {"d2", "d0", "d1", "dup", "document", "d2"};
  ASSERT_TRUE(settleLetterSpacing(st));
  EXPECT_EQ(spacingOf(st, "d1"), json::Value(1.6));
  EXPECT_EQ(spacingOf(st, "v"), json::Value("$em"));
  EXPECT_THAT(st.out.warnings,
              ElementsAre(warning("V", "$em"), warning("D1", "0.1em"), warning("V", "$em"),
                          warning("V", "$em"), warning("V", "$em"), warning("V", "$em")));
  // Reads the second "dup" through its parent "x", because looking up the id itself finds the
  // first one.
  auto secondDup = [](const runtimeState& in) {
    const json::Value kids = in.tree.Find("x").node.Get("children");
    return kids.Items().at(0).Get("letterSpacing");
  };
  EXPECT_EQ(secondDup(st), json::Value(1.0));  // reached through "document"

  // Needs a fresh state, since "document" above has already converted both "dup" nodes.
  runtimeState first = stateWith(tree);
  first.out.touched = {"dup"};
  ASSERT_TRUE(settleLetterSpacing(first));
  EXPECT_EQ(spacingOf(first, "dup"), json::Value(1.0));
  EXPECT_EQ(secondDup(first), json::Value("10%"));

  // The first bad value met in that order fails the run.
  runtimeState bad = stateWith(R"([
    {"id":"a","type":"frame","children":[{"id":"a1","type":"text","name":"A1","letterSpacing":"1rem"}]},
    {"id":"b","type":"text","name":"B","letterSpacing":"2EM"}])");
  // "b" is touched first although "a" stands earlier in the tree, so the error naming B proves
  // that touch order decides which bad value is reported.
  bad.out.touched = {"b", "a"};
  auto failed = settleLetterSpacing(bad);
  ASSERT_FALSE(failed.has_value());
  EXPECT_THAT(failed.error().Text(), HasSubstr("text \"B\": letterSpacing takes px"));
}

// A run that touched every level of a deep chain converts each level once.
TEST(SettleLetterSpacing, DeepChainTouchedAtEveryLevel) {
  // Walking the full subtree of every touched id would make 3000 * 3001 / 2 = 4,501,500 node
  // visits, which is why the chain is this deep.
  constexpr int depth = 3000;
  json::Value top = json::Value::Object();
  // A second handle on the same object as top: members set through it show up in top, and moving
  // it on to each new child grows the chain from the root down.
  json::Value at = top;
  runtimeState st = stateWith("[]");
  for (int i = 0; i < depth; i++) {
    at.Set("id", fmt::format("n{}", i));
    at.Set("type", "frame");
    at.Set("fontSize", 10);
    at.Set("letterSpacing", "10%");
    // With the deepest id first, every later id has a subtree whose lower levels have already been
    // visited.
    st.out.touched.push_back(fmt::format("n{}", depth - 1 - i));  // deepest first
    if (i + 1 < depth) {
      json::Value kid = json::Value::Object();
      at.Set("children", json::Value::Array({kid}));
      at = kid;
    }
  }
  schema::SetChildren(st.tree.Root, json::Value::Array({top}));
  ASSERT_TRUE(settleLetterSpacing(st));
  int converted = 0;
  // Walks down in a loop, not by recursion, and ends when a node without children yields a null
  // value. Each level should read 10% of 10 = 1.0.
  for (json::Value n = top; n.IsObject();) {
    converted += n.Get("letterSpacing") == json::Value(1.0) ? 1 : 0;
    json::Value kids = n.Get("children");
    n = kids.IsArray() && !kids.Items().empty() ? kids.Items().front() : json::Value();
  }
  EXPECT_EQ(converted, depth);
}

// The text before "letterSpacing" is the node's type and quoted name, put in front of the message
// that letterSpacingPx gives, so the reader can tell which node to mend.
TEST(SettleLetterSpacing, BadUnitNamesTheNode) {
  runtimeState st =
      stateWith(R"([{"id":"t","type":"text","name":"Title","fontSize":16,"letterSpacing":"2EM"}])");
  st.out.touched = {"t"};
  auto s = settleLetterSpacing(st);
  ASSERT_FALSE(s.has_value());
  EXPECT_EQ(s.error().Text(),
            "text \"Title\": letterSpacing takes px as a number (-0.32) or a string in em, % or "
            "px (\"-0.02em\"), not \"2EM\"");
}

// A run whose time ran out stops settling with the reason instead of finishing the warning
// passes: the run then fails with the time-out.
TEST(Settle, StopsOnceTheRunHasEnded) {
  runtimeState st = stateWith(R"([
    {"id":"A","type":"frame","name":"A","layout":"none","x":0,"y":0,"width":100,"height":100},
    {"id":"B","type":"frame","name":"B","layout":"none","x":50,"y":50,"width":100,"height":100}])");
  st.out.touched = {"A"};
  // Both states share this context, so one cancel ends both runs; live therefore has to settle
  // before the cancel below.
  auto [ctx, cancel] = base::WithCancelCause(base::Background());
  st.in.ctx = ctx;
  runtimeState live = stateWith(R"([
    {"id":"A","type":"frame","name":"A","layout":"none","x":0,"y":0,"width":100,"height":100},
    {"id":"B","type":"frame","name":"B","layout":"none","x":50,"y":50,"width":100,"height":100}])");
  live.out.touched = {"A"};
  live.in.ctx = ctx;
  // The control case: the same tree and touched id do give an overlap warning while the context is
  // open, so the empty list further down can only come from the cancel.
  ASSERT_TRUE(settle(live));
  EXPECT_THAT(live.out.warnings, ElementsAre(HasSubstr("\"A\" overlaps \"B\"")));

  // The cause given here must come back word for word as the error of settle.
  cancel(base::Error("execution timed out after 30s"));
  auto s = settle(st);
  ASSERT_FALSE(s.has_value());
  EXPECT_EQ(s.error().Text(), "execution timed out after 30s");
  EXPECT_THAT(st.out.warnings, IsEmpty());
}

// Body has no fontSize, so 5% is taken of 16 and gives 0.8 with a warning; Head gives -0.02 * 40 =
// -0.8 without one. The values are read back from styles itself because the conversion is done in
// place.
TEST(TextStyleLetterSpacing, ConvertsAndWarns) {
  runtimeState st = stateWith("[]");
  json::Value styles = doc::testing::JSON(
      R"({"Body":{"letterSpacing":"5%"},"Head":{"fontSize":40,"letterSpacing":"-0.02em"}})");
  ASSERT_TRUE(textStyleLetterSpacing(st, styles));
  EXPECT_EQ(styles.Get("Body").Get("letterSpacing"), json::Value(0.8));
  EXPECT_EQ(styles.Get("Head").Get("letterSpacing"), json::Value(-0.8));
  EXPECT_THAT(st.out.warnings, ElementsAre("text style \"Body\": letterSpacing \"5%\" is taken at "
                                       "the default 16px font size; set fontSize"));
  json::Value bad = doc::testing::JSON(R"({"X":{"letterSpacing":"3pt"}})");
  auto s = textStyleLetterSpacing(st, bad);
  ASSERT_FALSE(s.has_value());
  EXPECT_THAT(s.error().Text(), HasSubstr("SetTextStyles: \"X\": letterSpacing takes px"));
}

// Touching b1 counts for B, the top-level layer that holds it. A was in the actor's earlier
// screens and is not touched now, so it loses its flag.
TEST(SettlePlaceholders, ClearsScreensLeftBehind) {
  runtimeState st = stateWith(R"([
    {"id":"A","type":"frame","placeholder":true},
    {"id":"B","type":"frame","children":[{"id":"b1","type":"rect"}]},
    {"id":"C","type":"frame","placeholder":true}])");
  st.in.screensBefore = {"A", "B"};
  st.out.touched = {"b1"};
  settlePlaceholders(st);
  EXPECT_THAT(st.out.screens, ElementsAre("B"));
  EXPECT_FALSE(st.tree.Find("A").node.Has("placeholder"));
  EXPECT_TRUE(st.tree.Find("C").node.Has("placeholder"));  // not this actor's earlier screen

  runtimeState none = stateWith(R"([{"id":"A","type":"frame","placeholder":true}])");
  none.in.screensBefore = {"A"};
  settlePlaceholders(none);  // touched no screen: nothing is cleared
  EXPECT_THAT(none.out.screens, IsEmpty());
  EXPECT_TRUE(none.tree.Find("A").node.Has("placeholder"));
}

// Runs through the engine, with one function that touches its first argument.
struct SettleRun : edittest::DocRun {
  // In both entries the {1} marks the first argument as a node path and the final 1 records that
  // argument as touched once the call succeeds.
  SettleRun()
      : DocRun({
            {"Touch",
             [](runtimeState&, apiCall&) -> base::Result<json::Value> { return json::Value(); },
             {1}, 1},
            {"SetMember",
             [](runtimeState& st, apiCall& call) -> base::Result<json::Value> {
               schema::Found f = st.tree.Find(call.argStr(0));
               // A failed call returns before its id is recorded, so a missing node does not end
               // up among the touched ids.
               if (!f.ok) return runtimeState::fail("no such node");
               f.node.Set(call.argStr(1), call.arg(2));
               return json::Value();
             },
             {1}, 1},
        }) {}
};

// The flag on A has to survive agent-2's run, since A is not one of that actor's screens, and
// agent-1's own run that touches nothing. Only agent-1 moving on to B clears it.
TEST_F(SettleRun, PlaceholdersClearedOnlyForTheSameActor) {
  auto d = open(R"([{"id":"A","type":"frame","x":0,"y":0,"width":10,"height":10},
                    {"id":"B","type":"frame","x":100,"y":0,"width":10,"height":10}])");
  ASSERT_TRUE(run(*d, R"(SetMember("A", "placeholder", true))", "agent-1").success);
  ASSERT_TRUE(run(*d, R"(Touch("B"))", "agent-2").success);
  EXPECT_TRUE(node(*d, "A").Has("placeholder"));
  ASSERT_TRUE(run(*d, "1 + 1", "agent-1").success);  // touches no screen
  EXPECT_TRUE(node(*d, "A").Has("placeholder"));
  ASSERT_TRUE(run(*d, R"(Touch("B"))", "agent-1").success);
  EXPECT_FALSE(node(*d, "A").Has("placeholder"));
}

TEST_F(SettleRun, LetterSpacingErrorFailsTheRun) {
  auto d = open(R"([{"id":"t","type":"text","name":"T","fontSize":16}])");
  RunResult bad = run(*d, R"(SetMember("t", "letterSpacing", "1.2rem"))", "agent-1");
  EXPECT_FALSE(bad.success);
  EXPECT_EQ(bad.error,
            "text \"T\": letterSpacing takes px as a number (-0.32) or a string in em, % or px "
            "(\"-0.02em\"), not \"1.2rem\"");
  // SetMember did write the bad value to the working tree; its absence here shows that a failed
  // run leaves the document as it was.
  EXPECT_FALSE(node(*d, "t").Has("letterSpacing"));
  RunResult good = run(*d, R"(SetMember("t", "letterSpacing", "-0.02em"))", "agent-1");
  ASSERT_TRUE(good.success) << good.error;
  EXPECT_EQ(node(*d, "t").Get("letterSpacing"), json::Value(-0.32));
}

// The two frames share a 50 by 50 square. The final true marks the first run as a canvas edit; the
// second makes the same call without it and gets the one warning.
TEST_F(SettleRun, OverlapWarningsSkippedForCanvasEdits) {
  auto d = open(R"([{"id":"A","type":"frame","x":0,"y":0,"width":100,"height":100},
                    {"id":"B","type":"frame","x":50,"y":50,"width":100,"height":100}])");
  RunResult canvas = run(*d, R"(Touch("B"))", "web", true);
  ASSERT_TRUE(canvas.success) << canvas.error;
  EXPECT_THAT(canvas.warnings, IsEmpty());
  RunResult agent = run(*d, R"(Touch("B"))", "agent-1");
  ASSERT_TRUE(agent.success) << agent.error;
  ASSERT_EQ(agent.warnings.size(), 1u);
}

}  // namespace
}  // namespace vantle::execute
