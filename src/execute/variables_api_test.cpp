// The variables and text-styles globals inside real runs.
#include "execute/variables_api.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "execute/edit_testing.h"

namespace vantle::execute {
namespace {

using ::testing::HasSubstr;
using doc::testing::JSON;
using doc::testing::Text;

// The globals under test plus two helpers: TestLog, whose output the tests read from r.logs, and
// TestProps, which reaches warnUnknownTextStyle without a real Insert or Update.
std::vector<apiFunction> variablesRunAPI() {
  std::vector<apiFunction> fns = variablesAPI();
  fns.push_back(edittest::logFunction());
  // What Insert and Update do with the properties they apply.
  fns.push_back({"TestProps", [](runtimeState& st, apiCall& call) -> base::Result<json::Value> {
                   warnUnknownTextStyle(st, call.arg(0));
                   return json::Value();
                 }});
  return fns;
}

struct TokensRun : edittest::DocRun {
  TokensRun() : DocRun(variablesRunAPI()) {}

  // A document whose root members are those of root (the others left as created, "themes"
  // and "textStyles" removed unless root gives them) and whose children are children.
  std::shared_ptr<doc::Document> open(std::string_view name, std::string_view root,
                                      std::string_view children = "[]") {
    json::Value members = JSON(root);
    // The callback edits the root before the test gets the document. Both token members are erased
    // first, so a root that leaves them out gives a document that truly lacks them, which the null
    // and "(absent)" expectations rely on.
    return DocRun::open(name, children, [&](json::Value& work) {
      work.Erase("themes");
      work.Erase("textStyles");
      for (const auto& [k, v] : members.Members()) work.Set(k, v);
    });
  }
};

TEST_F(TokensRun, SetVariablesStoresDefinitionsAndAccumulatesThemes) {
  // The starting themes cover both cases of registerAxisValue: "mode" is a list to extend, while
  // "size" is text and has to be replaced by a new list.
  auto d = open("Vars", R"({"variables":{"old":{"type":"number","value":1}},
                            "themes":{"mode":["light"],"size":"broken"}})");
  RunResult r = run(*d, R"(
    SetVariables({
      accent: {type: "color", value: "#3B82F6", description: "dropped"},
      bg: {type: "color", value: [{value: "#fff", theme: {mode: "light"}},
                                  {value: "#000", theme: {mode: "dark", size: 2}}]},
      fg: {type: "color", value: [{value: "#000", theme: {mode: "dark"}}, {value: "#111"}]},
    });
    TestLog(JSON.stringify(GetVariables().themes));)");
  ASSERT_TRUE(r.success) << r.error;
  // "light" is already known and "dark" comes twice but is added once. The size value 2 is not
  // text, so it is registered as "", and the malformed "broken" is gone.
  EXPECT_EQ(r.logs, std::vector<std::string>{R"({"mode":["light","dark"],"size":[""]})"});
  // The themed entry keeps its size as the number 2, since only the axis list turns it into text.
  // The description is dropped, and "old" survives because this call merges.
  EXPECT_EQ(member(*d, "variables"),
            R"({"accent":{"type":"color","value":"#3B82F6"},)"
            R"("bg":{"type":"color","value":[{"theme":{"mode":"light"},"value":"#fff"},{"theme":{"mode":"dark","size":2},"value":"#000"}]},)"
            R"("fg":{"type":"color","value":[{"theme":{"mode":"dark"},"value":"#000"},{"value":"#111"}]},)"
            R"("old":{"type":"number","value":1}})");

  // Replace drops the variables it does not name; the themes stay; a replace that is not the
  // boolean true does not count.
  r = run(*d, R"(SetVariables({n: {type: "number", value: 2}}, 1);
                 SetVariables({s: {type: "string", value: "x"}}, true);)");
  ASSERT_TRUE(r.success) << r.error;
  // The first call passes 1 and merges n beside the others. The second passes true and leaves s
  // alone, so n is gone as well.
  EXPECT_EQ(member(*d, "variables"), R"({"s":{"type":"string","value":"x"}})");
  EXPECT_EQ(member(*d, "themes"), R"({"mode":["light","dark"],"size":[""]})");
}

TEST_F(TokensRun, AFailedSetVariablesChangesNothing) {
  auto d = open("Atomic", R"({"variables":{"keep":{"type":"number","value":1}},"themes":{"mode":["light"]}})");
  // Where a themed "a" comes before the bad definition or entry, its "dark" value has already been
  // registered when the error is found. The unchanged themes in the expectation show that this
  // went to a copy.
  struct Case {
    std::string args, error;
  } cases[] = {
      {R"("#fff")", "SetVariables requires a variables object"},
      {R"({a: {type: "color", value: [{value: 1, theme: {mode: "dark"}}]}, b: {type: "colour", value: 1}})",
       R"(variable "b" has invalid type "colour" (want color, number, string, boolean))"},
      {R"({a: {type: "color", value: [{value: 1, theme: {mode: "dark"}}]}, z: {value: 1}})",
       R"(variable "z" has invalid type "" (want color, number, string, boolean))"},
      {R"({accent: "#fff"})", R"(variable "accent" must be {type, value}; bare values fail)"},
      {R"({$accent: {type: "color", value: "#fff"}})", R"(variable name "$accent" must not begin with $)"},
      {R"({a: {type: "color", value: [{value: 1, theme: {mode: "dark"}}, "#fff"]}})",
       R"(variable "a" themed entries must be {value, theme})"},
  };
  for (const Case& c : cases) {
    // Doubled braces are literal braces to fmt, and the single {} takes the arguments. Catching
    // the error keeps the run going, so the same run can read the tokens after the failure.
    RunResult r = run(*d, fmt::format(R"(try {{ SetVariables({}); }} catch (e) {{ TestLog(e.message); }}
                                      TestLog(JSON.stringify(GetVariables()));)",
                                   c.args));
    ASSERT_TRUE(r.success) << r.error;
    EXPECT_EQ(r.logs, (std::vector<std::string>{
                          c.error, R"({"variables":{"keep":{"type":"number","value":1}},"themes":{"mode":["light"]}})"}))
        << c.args;
  }
}

TEST_F(TokensRun, GetAndDeleteVariables) {
  auto d = open("Del", R"({"variables":{"a":{"type":"number","value":1},"b":{"type":"number","value":2}}})",
                R"([{"id":"t","type":"text","fill":"$a"}])");
  // The document has no themes, so the first log is null. In the delete, the second "a" finds
  // nothing, "nope" never existed and 7 reads as "", which leaves a count of 1.
  RunResult r = run(*d, R"(
    TestLog(JSON.stringify(GetVariables().themes));
    TestLog(String(DeleteVariables(["a", "a", "nope", 7])));
    try { DeleteVariables("b"); } catch (e) { TestLog(e.message); })");
  ASSERT_TRUE(r.success) << r.error;
  EXPECT_EQ(r.logs, (std::vector<std::string>{"null", "1", "DeleteVariables requires an array of names"}));
  EXPECT_EQ(member(*d, "variables"), R"({"b":{"type":"number","value":2}})");
  auto t = d->Tree();
  EXPECT_EQ(t->Find("t").node.Get("fill"), json::Value("$a"));  // references stay
}

TEST_F(TokensRun, SetAndGetTextStyles) {
  auto d = open("Styles", R"({"textStyles":{"body":{"fontSize":16}}})");
  // Each bad entry is an argument list spread into the call. In the second one "a" is valid and
  // "b" is not, so the call must fail although the first style checked passes.
  RunResult r = run(*d, R"(
    SetTextStyles({title: {fontSize: 20, letterSpacing: "10%"}, small: {letterSpacing: "5%"}});
    TestLog(JSON.stringify(GetTextStyles()));
    for (const bad of [[{h: {letterSpacing: "2EM"}}], [{b: {fontSize: "big"}, a: {fontSize: 12}}], ["x"]]) {
      try { SetTextStyles(...bad); } catch (e) { TestLog(e.message); }
    })");
  ASSERT_TRUE(r.success) << r.error;
  ASSERT_EQ(r.logs.size(), 4u);
  // The percentages become pixels: 10% of 20 is 2, and "small", which has no font size, gets 0.8,
  // which is 5% of 16. The existing "body" stays because the call merges.
  EXPECT_EQ(r.logs[0], R"({"body":{"fontSize":16},"small":{"letterSpacing":0.8},"title":{"fontSize":20,"letterSpacing":2}})");
  EXPECT_THAT(r.logs[1], HasSubstr(R"(SetTextStyles: "h": letterSpacing takes px)"));
  EXPECT_THAT(r.logs[2], HasSubstr("SetTextStyles: invalid text style"));
  EXPECT_THAT(r.logs[2], HasSubstr("fontSize"));
  EXPECT_EQ(r.logs[3], "SetTextStyles requires an object of styles by name");
  // The size assumed for "small" is reported as a warning, so the run still succeeds.
  EXPECT_THAT(r.warnings, testing::Contains(HasSubstr(R"(text style "small": letterSpacing "5%")")));

  r = run(*d, R"(SetTextStyles({}, true); TestLog(JSON.stringify(GetTextStyles()));)");
  ASSERT_TRUE(r.success) << r.error;
  EXPECT_EQ(r.logs, std::vector<std::string>{"{}"});
  // Replacing with nothing removes the member from the document, yet the script still reads {}
  // because getTextStyles returns an empty object for a missing table.
  EXPECT_EQ(member(*d, "textStyles"), "(absent)");
}

TEST_F(TokensRun, DeleteAndRenameTextStyles) {
  // t1 and t2 take everything from "h", t3 overrides its font size, and t4 uses the style that is
  // renamed.
  auto d = open("Uses", R"({"textStyles":{"h":{"fontSize":30,"fontWeight":700},"b":{"fontSize":14}}})",
                R"([{"id":"t1","type":"text","textStyle":"h"},{"id":"t2","type":"text","textStyle":"h"},
                    {"id":"t3","type":"text","textStyle":"h","fontSize":12},{"id":"t4","type":"text","textStyle":"b"}])");
  RunResult r = run(*d, R"(
    TestLog(String(DeleteTextStyles(["h", "h", "missing"])));
    TestLog(String(RenameTextStyle("b", "b")));
    try { RenameTextStyle("b", "b2"); RenameTextStyle("b2", "b2"); RenameTextStyle("x", "y"); }
    catch (e) { TestLog(e.message); }
    try { DeleteTextStyles("b2"); } catch (e) { TestLog(e.message); })");
  ASSERT_TRUE(r.success) << r.error;
  ASSERT_EQ(r.logs.size(), 4u);
  EXPECT_EQ(r.logs[0], "1");
  // Renaming a style to its own name succeeds and changes nothing, so the count is 0 although t4
  // uses it.
  EXPECT_EQ(r.logs[1], "0");
  // The message comes from renaming the missing "x". The renames before it in the same try block
  // stay in effect, as t4 and the final table show.
  EXPECT_THAT(r.logs[2], HasSubstr("RenameTextStyle: invalid text style"));
  EXPECT_EQ(r.logs[3], "DeleteTextStyles requires an array of names");
  auto t = d->Tree();
  ASSERT_TRUE(t.has_value());
  EXPECT_EQ(Text(t->Find("t1").node), R"({"fontSize":30,"fontWeight":700,"id":"t1","type":"text"})");
  // Detaching fills in only what the layer lacks: t3 keeps its own 12 and gains the weight 700.
  EXPECT_EQ(Text(t->Find("t3").node), R"({"fontSize":12,"fontWeight":700,"id":"t3","type":"text"})");
  EXPECT_EQ(Text(t->Find("t4").node), R"({"id":"t4","textStyle":"b2","type":"text"})");
  EXPECT_EQ(member(*d, "textStyles"), R"({"b2":{"fontSize":14}})");

  // Renaming onto an existing style fails with the tree's reason.
  r = run(*d, R"(SetTextStyles({c: {fontSize: 9}}); RenameTextStyle("c", "b2");)");
  EXPECT_FALSE(r.success);
  EXPECT_THAT(r.error, HasSubstr("RenameTextStyle: invalid text style"));
  // "c" was set earlier in the failed run, so its absence shows that the whole run was dropped and
  // not just the rename.
  EXPECT_EQ(member(*d, "textStyles"), R"({"b2":{"fontSize":14}})");
}

TEST_F(TokensRun, UnknownTextStyleIsAWarning) {
  auto d = open("Warn", R"({"textStyles":{"h":{"fontSize":30}}})");
  RunResult r = run(*d, R"(TestProps({textStyle: "h"}); TestProps({textStyle: "nope"});
                        TestProps({textStyle: ""}); TestProps({textStyle: 3}); TestProps({});)");
  ASSERT_TRUE(r.success) << r.error;
  // Five calls give two warnings. "h" exists, 3 is not text and {} has no textStyle, but "" is
  // text that names no style.
  EXPECT_THAT(r.warnings, testing::ElementsAre(
                              R"(text style "nope" does not exist; create it with SetTextStyles)",
                              R"(text style "" does not exist; create it with SetTextStyles)"));
}

}  // namespace
}  // namespace vantle::execute
