/*
 * Pins what the reaction, flow start, overflow and scroll position parsers accept and the exact
 * text of what they refuse. Inputs are mostly literal JSON, turned into a value by JSON() and
 * handed straight to a parser; the result is then compared with expected fields, with serialised
 * text or with a complete message. Because whole messages are compared, a change to wording, to
 * the order of listed values or to the order of checks shows up here. The tests share no state and
 * can run in any order.
 */
#include "schema/reactions.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "schema/tree_testing.h"

namespace vantle::schema {
namespace {

using testtree::JSON;
using testtree::Text;

// The message of parsing a list holding this one entry, without the "reactions[0]: " prefix.
std::string entryError(const char* entry) {
  // The entry becomes the only element of a list, so its index in the message is 0 for each row.
  auto r = ParseReactions(JSON(std::string("[") + entry + "]"));
  // An entry that parses yields a word no row expects, so a wrongly accepted entry fails the
  // caller's comparison as an ordinary mismatch.
  if (r) return "accepted";
  const std::string prefix = "reactions[0]: ";
  const std::string& text = r.error().Text();
  // rfind with position 0 can match only at the start, which makes this a prefix test. It has to
  // be EXPECT, since ASSERT returns without a value and this function returns a string.
  EXPECT_EQ(text.rfind(prefix, 0), 0u) << text;
  return text.substr(prefix.size());
}

// Besides the wording, the rows fix when a member counts as given. A null delay on a click, or a
// null destination on "back", is refused like any other value there, and a null transition or
// closeOnOutside does not fall back to its default. Only leaving the member out does that.
TEST(Reactions, EveryRefusalOfAnEntry) {
  struct Case {
    // JSON text of a single entry, without the list brackets that entryError adds.
    const char* entry;
    const char* want;
  };
  // The limits apply to the number as given, before its fraction is dropped: duration 2000.5 is
  // refused although its whole part, 2000, would be in range. The message repeats the value as
  // given, so 2000.5 is not shortened.
  const Case cases[] = {
      {R"("go")", R"(each reaction is an object like {trigger: "click", action: "back"}, not "go")"},
      {R"(null)", R"(each reaction is an object like {trigger: "click", action: "back"}, not nothing)"},
      {R"([1])", R"(each reaction is an object like {trigger: "click", action: "back"}, not a list)"},
      {R"({"trigger":"click","action":"back","target":"x"})",
       R"(unknown field "target" (a reaction has trigger, delay, action, destination, position, dim, closeOnOutside, transition and duration))"},
      {R"({"trigger":"click","action":"back","delay":null})",
       R"(delay belongs to trigger "after-delay"; a click acts at once)"},
      {R"({"trigger":"hover","action":"back"})", R"(trigger is "click" or "after-delay", not "hover")"},
      {R"({"trigger":true,"action":"back"})", R"(trigger is "click" or "after-delay", not true)"},
      {R"({"action":"back"})", R"(trigger is "click" or "after-delay", not nothing)"},
      {R"({"trigger":"after-delay","delay":10001,"action":"back"})",
       R"(delay is a number of milliseconds from 0 to 10000, not 10001)"},
      {R"({"trigger":"after-delay","delay":-1,"action":"back"})",
       R"(delay is a number of milliseconds from 0 to 10000, not -1)"},
      {R"({"trigger":"after-delay","delay":"800","action":"back"})",
       R"(delay is a number of milliseconds from 0 to 10000, not "800")"},
      {R"({"trigger":"after-delay","delay":{},"action":"back"})",
       R"(delay is a number of milliseconds from 0 to 10000, not an object)"},
      {R"({"trigger":"click","action":"back","destination":null})",
       R"(back returns to the previous frame and takes no destination)"},
      {R"({"trigger":"click","action":"close","destination":"f"})",
       R"(close closes the overlay on top and takes no destination)"},
      {R"({"trigger":"click","action":"navigate","destination":""})",
       R"(navigate needs a destination: the id of a top-level frame)"},
      {R"({"trigger":"click","action":"overlay"})",
       R"(overlay needs a destination: the id of a top-level frame)"},
      {R"({"trigger":"click","action":"navigate","destination":7})",
       R"(navigate needs a destination: the id of a top-level frame)"},
      {R"({"trigger":"click","action":"open"})",
       R"(action is "navigate", "overlay", "back" or "close", not "open")"},
      {R"({"trigger":"click"})", R"(action is "navigate", "overlay", "back" or "close", not nothing)"},
      {R"({"trigger":"click","action":"overlay","destination":"f","position":"left"})",
       R"(position is one of center, top, bottom, not "left")"},
      {R"({"trigger":"click","action":"overlay","destination":"f","position":2})",
       R"(position is one of center, top, bottom, not 2)"},
      {R"({"trigger":"click","action":"overlay","destination":"f","dim":"yes"})",
       R"(dim is true or false, not "yes")"},
      {R"({"trigger":"click","action":"overlay","destination":"f","closeOnOutside":null})",
       R"(closeOnOutside is true or false, not nothing)"},
      // dim is checked before closeOnOutside.
      {R"({"trigger":"click","action":"overlay","destination":"f","dim":1,"closeOnOutside":0})",
       R"(dim is true or false, not 1)"},
      {R"({"trigger":"click","action":"navigate","destination":"f","dim":true})",
       R"(dim belongs to action "overlay", not "navigate")"},
      // The first overlay member in table order is named, whatever else is present.
      {R"({"trigger":"click","action":"back","closeOnOutside":true,"dim":true,"position":"top"})",
       R"(position belongs to action "overlay", not "back")"},
      {R"({"trigger":"click","action":"close","closeOnOutside":false})",
       R"(closeOnOutside belongs to action "overlay", not "close")"},
      {R"({"trigger":"click","action":"back","transition":"fade"})",
       R"(transition is one of instant, dissolve, smart, slide-left, slide-right, slide-up, slide-down, push-left, push-right, not "fade")"},
      {R"({"trigger":"click","action":"back","transition":null})",
       R"(transition is one of instant, dissolve, smart, slide-left, slide-right, slide-up, slide-down, push-left, push-right, not nothing)"},
      {R"({"trigger":"click","action":"back","duration":2000.5})",
       R"(duration is a number of milliseconds from 0 to 2000, not 2000.5)"},
      {R"({"trigger":"click","action":"back","duration":20000})",
       R"(duration is a number of milliseconds from 0 to 2000, not 20000)"},
      {R"({"trigger":"click","action":"back","duration":1e21})",
       R"(duration is a number of milliseconds from 0 to 2000, not 1e+21)"},
      // An instant transition still checks the duration it is given.
      {R"({"trigger":"click","action":"back","transition":"instant","duration":false})",
       R"(duration is a number of milliseconds from 0 to 2000, not false)"},
      // Checks run in order: the trigger is refused before the action.
      {R"({"trigger":"x","action":"y"})", R"(trigger is "click" or "after-delay", not "x")"},
      // Unknown keys are refused before anything else.
      {R"({"trigger":"x","bogus":1})",
       R"(unknown field "bogus" (a reaction has trigger, delay, action, destination, position, dim, closeOnOutside, transition and duration))"},
      {"{\"trigger\":\"click\",\"action\":\"back\",\"a\\\"b\":1}",
       R"(unknown field "a\"b" (a reaction has trigger, delay, action, destination, position, dim, closeOnOutside, transition and duration))"},
  };
  // EXPECT carries on after a mismatch, so one run reports each failing row, labelled with its
  // entry.
  for (const Case& c : cases) EXPECT_EQ(entryError(c.entry), c.want) << c.entry;
}

// A value that is not a list is refused without an index prefix; the prefix appears only once an
// entry is at fault.
TEST(Reactions, RefusalsOfTheList) {
  struct Case {
    const char* list;
    const char* want;
  };
  // The part shared by the rows, ending just before the refused value: for null the full message
  // ends in "not nothing".
  const char* notAList =
      R"(reactions is a list like [{trigger: "click", action: "navigate", destination: "<frame id>"}], not )";
  const Case cases[] = {
      {"null", "nothing"},
      {"{}", "an object"},
      {R"("click")", R"("click")"},
      {"3", "3"},
  };
  for (const Case& c : cases) {
    auto r = ParseReactions(JSON(c.list));
    // Leaves the test if the list was accepted, so the next line reads an error only where there
    // is one.
    ASSERT_FALSE(r.has_value()) << c.list;
    EXPECT_EQ(r.error().Text(), std::string(notAList) + c.want);
  }
  // The first bad entry is reported with its index; the ones before it were fine.
  auto r = ParseReactions(JSON(R"([
    {"trigger":"click","action":"back"},
    {"trigger":"after-delay","action":"close"},
    {"action":"navigate","destination":"f"},
    {"trigger":"nope"}])"));
  // Indexes count from 0, so the third entry is reactions[2]. It lacks a trigger, which reads as
  // "nothing". The fourth entry is bad as well, but parsing ends at the first refusal and "nope"
  // is never mentioned.
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().Text(), R"(reactions[2]: trigger is "click" or "after-delay", not nothing)");
}

// Covers both inclusive limits (delay 0 and 10000, duration 2000), the defaults for members left
// out, and values that are changed on the way in.
TEST(Reactions, DefaultsAndNormalisedValues) {
  // Fractions are cut off, not rounded: 800.9 becomes 800 and 0.7 becomes 0, where rounding would
  // give 801 and 1. An explicit delay of 0 is kept and not taken for a missing one. With "instant"
  // the given 500 passes its check and is then replaced by 0.
  auto r = ParseReactions(JSON(R"([
    {"trigger":"after-delay","action":"back"},
    {"trigger":"after-delay","delay":10000,"action":"back"},
    {"trigger":"after-delay","delay":800.9,"action":"back","duration":0.7},
    {"trigger":"after-delay","delay":0,"action":"back","duration":2000},
    {"trigger":"click","action":"navigate","destination":"f2"},
    {"trigger":"click","action":"overlay","destination":"m","transition":"instant","duration":500},
    {"trigger":"click","action":"overlay","destination":"m","position":"bottom","dim":false,"closeOnOutside":false,"transition":"slide-up","duration":120}
  ])"));
  // The streamed text is evaluated only when the assertion fails, so error() is not called on a
  // successful result.
  ASSERT_TRUE(r.has_value()) << r.error().Text();
  // The loop below is bounded by got but also indexes want, so the count has to match the seven
  // rows first.
  ASSERT_EQ(r->size(), 7u);
  const std::vector<Reaction>& got = *r;
  // The values follow the declaration order of Reaction's fields, so a field added in the middle
  // shifts them. Here {} is an absent optional, which differs from false: the click on "back"
  // style rows have no dim at all, while the last overlay has dim present and false.
  const Reaction want[] = {
      {"after-delay", 800, "back", "", "", {}, {}, "dissolve", 300},
      {"after-delay", 10000, "back", "", "", {}, {}, "dissolve", 300},
      {"after-delay", 800, "back", "", "", {}, {}, "dissolve", 0},
      {"after-delay", 0, "back", "", "", {}, {}, "dissolve", 2000},
      {"click", {}, "navigate", "f2", "", {}, {}, "dissolve", 300},
      {"click", {}, "overlay", "m", "center", true, true, "instant", 0},
      {"click", {}, "overlay", "m", "bottom", false, false, "slide-up", 120},
  };
  for (size_t i = 0; i < got.size(); i++) {
    EXPECT_EQ(got[i], want[i]) << i << ": " << Text(got[i].ToJSON());
  }
  // An empty list is valid and gives no reactions.
  EXPECT_EQ(ParseReactions(JSON("[]"))->size(), 0u);
}

// Parses and then serialises, so filled-in defaults appear in the output as if they had been
// written by hand.
TEST(Reactions, JSONFormKeepsOrderAndLeavesOutAbsentMembers) {
  auto r = ParseReactions(JSON(R"([
    {"trigger":"click","action":"navigate","destination":"f2"},
    {"trigger":"after-delay","action":"navigate","destination":"f3","transition":"push-left"},
    {"trigger":"click","action":"overlay","destination":"m"},
    {"trigger":"click","action":"back","transition":"instant"}
  ])"));
  ASSERT_TRUE(r.has_value()) << r.error().Text();
  // Compared as text, which makes member order part of the check. The last row shows that a
  // duration of 0 is still written, unlike an empty destination or position.
  const char* want[] = {
      R"({"trigger":"click","action":"navigate","destination":"f2","transition":"dissolve","duration":300})",
      R"({"trigger":"after-delay","delay":800,"action":"navigate","destination":"f3","transition":"push-left","duration":300})",
      R"({"trigger":"click","action":"overlay","destination":"m","position":"center","dim":true,"closeOnOutside":true,"transition":"dissolve","duration":300})",
      R"({"trigger":"click","action":"back","transition":"instant","duration":0})",
  };
  for (size_t i = 0; i < 4; i++) EXPECT_EQ(Text((*r)[i].ToJSON()), want[i]);
}

TEST(Reactions, OpensOnlyForActionsThatLeadToAFrame) {
  auto r = ParseReactions(JSON(R"([
    {"trigger":"click","action":"navigate","destination":"a"},
    {"trigger":"click","action":"overlay","destination":"b"},
    {"trigger":"click","action":"back"},
    {"trigger":"click","action":"close"}])"));
  ASSERT_TRUE(r.has_value()) << r.error().Text();
  std::vector<bool> opens;
  for (const Reaction& x : *r) opens.push_back(x.Opens());
  // The extra parentheses keep the commas inside the braces from being read as further macro
  // arguments.
  EXPECT_EQ(opens, (std::vector<bool>{true, true, false, false}));
}

// White space matters only for deciding whether a name is blank; an accepted name keeps its
// surrounding spaces.
TEST(FlowStart, NameAsGivenOrRefused) {
  // A refusal turns into the word "refused", so it shows up as a plain mismatch.
  EXPECT_EQ(ParseFlowStart(JSON(R"("  Onboarding ")")).value_or("refused"), "  Onboarding ");
  EXPECT_EQ(ParseFlowStart(JSON(R"("Checkout")")).value_or("refused"), "Checkout");
  struct Case {
    const char* value;
    const char* described;
  };
  // The raw strings hold JSON escapes: \t\n is parsed into a real tab and newline, and the message
  // escapes them again, so both columns look alike. Null is refused here even though the message
  // offers it for removal, so a caller has to handle null before calling the parser.
  const Case refused[] = {
      {R"("   ")", R"("   ")"},
      {R"("\t\n")", R"("\t\n")"},
      {R"("")", R"("")"},
      {"null", "nothing"},
      {"true", "true"},
      {"[]", "a list"},
  };
  for (const Case& c : refused) {
    auto r = ParseFlowStart(JSON(c.value));
    ASSERT_FALSE(r.has_value()) << c.value;
    EXPECT_EQ(r.error().Text(), std::string(R"(flowStart is the flow's name, like "Onboarding", not )") +
                                    c.described + "; null removes it");
  }
}

TEST(Overflow, AxesOrRefused) {
  // The braces give x first, then y.
  EXPECT_EQ(ParseOverflow(JSON(R"("scroll")")).value(), (ScrollAxes{true, true}));
  EXPECT_EQ(ParseOverflow(JSON(R"("scroll-x")")).value(), (ScrollAxes{true, false}));
  EXPECT_EQ(ParseOverflow(JSON(R"("scroll-y")")).value(), (ScrollAxes{false, true}));
  struct Case {
    const char* value;
    const char* described;
  };
  // Matching is case-sensitive, hence the refusal of "Scroll". Null is refused here too, so
  // stopping the scrolling is up to the caller.
  const Case refused[] = {{"null", "nothing"}, {R"("hidden")", R"("hidden")"}, {"{}", "an object"},
                          {R"("Scroll")", R"("Scroll")"}};
  for (const Case& c : refused) {
    auto r = ParseOverflow(JSON(c.value));
    ASSERT_FALSE(r.has_value()) << c.value;
    EXPECT_EQ(r.error().Text(), std::string("overflow is one of scroll-x, scroll-y, scroll, not ") +
                                    c.described + "; null stops scrolling");
  }
}

TEST(ScrollPosition, OnlyFixed) {
  // A Status carries no value, so success is all there is to check.
  EXPECT_TRUE(ParseScrollPosition(JSON(R"("fixed")")).has_value());
  // "sticky" gets a message of its own; other refused values share the general one tested below.
  auto sticky = ParseScrollPosition(JSON(R"("sticky")"));
  ASSERT_FALSE(sticky.has_value());
  EXPECT_EQ(sticky.error().Text(),
            R"(scrollPosition "sticky" is not supported yet; use "fixed", or null to scroll with the screen)");
  struct Case {
    const char* value;
    const char* described;
  };
  const Case refused[] = {{"null", "nothing"}, {R"("absolute")", R"("absolute")"}, {"0", "0"}};
  for (const Case& c : refused) {
    auto r = ParseScrollPosition(JSON(c.value));
    ASSERT_FALSE(r.has_value()) << c.value;
    EXPECT_EQ(r.error().Text(), std::string(R"(scrollPosition is "fixed", not )") + c.described +
                                    "; null scrolls with the screen");
  }
}

TEST(DescribeValue, NamesEveryKindOfValue) {
  struct Case {
    // A value and not JSON text, so that a row can hold what JSON text cannot carry, such as the
    // lone byte 0xff.
    json::Value v;
    const char* want;
  };
  // In the string row the left side holds five bytes, among them a real newline and 0xff, while
  // the raw string on the right spells them as visible escapes. Numbers keep a short form: 20000
  // stays plain, while 1e21 and 1e-5 take an exponent with a sign and at least two digits.
  const Case cases[] = {
      {json::Value(), "nothing"},
      {JSON("[1,2]"), "a list"},
      {JSON("{}"), "an object"},
      {json::Value::Record({{"a", 1}}), "an object"},
      {json::Value("a\"b\n\xff"), R"("a\"b\n\xff")"},
      {json::Value(20000), "20000"},
      {json::Value(1.5), "1.5"},
      {json::Value(-0.25), "-0.25"},
      {json::Value(1e21), "1e+21"},
      {json::Value(1e-5), "1e-05"},
      {json::Value(true), "true"},
      {json::Value(false), "false"},
  };
  for (const Case& c : cases) EXPECT_EQ(describe(c.v), c.want) << c.want;
}

}  // namespace
}  // namespace vantle::schema
