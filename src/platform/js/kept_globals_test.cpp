#include "platform/js/kept_globals.h"

#include <gtest/gtest.h>

#include "platform/js/pool_testing.h"

namespace vantle::js {
namespace {

using testing::Outcome;
using testing::Parse;
using testing::SharedPool;
using testing::Text;

const NameSet kHostNames = {"document", "Insert"};

// One run as a host would make it: host definitions, the kept globals of the run before, the
// snippet, then the capture.
base::Result<json::Value> RunWithKept(const std::string& snippet, const json::Value& kept) {
  return SharedPool().Run([&](Realm& realm) -> base::Result<json::Value> {
    TRY(realm.DefineValue("document", json::Value("document")));
    TRY(realm.DefineFunction("Insert", [](const CallInfo&) { return json::Value("id"); }));
    TRY(RestoreGlobals(realm, kept));
    TRY(realm.Evaluate(snippet));
    return CaptureGlobals(realm, kept, kHostNames);
  });
}

TEST(KeptGlobals, CaptureKeepsTheSnippetsDataGlobalsOnly) {
  json::Value before = Parse(R"({"fn":"earlier","old":true})");
  auto r = RunWithKept(
      "var a = 1; let b = 2; const c = 3; class K {} function f() {}\n"
      "undeclared = 'u'; globalThis.g = {n: [1, 2]}; var nothing; var date = new Date(0);\n"
      "var fn = () => 1; var nan = NaN; var nested = {m() {}}; var cyc = {}; cyc.self = cyc;\n"
      "Object.defineProperty(globalThis, 'hidden', {value: 1, enumerable: false});\n"
      "var old; Insert(document);",
      before);
  EXPECT_EQ(Outcome(r),
            R"({"a":1,"date":"1970-01-01T00:00:00.000Z","fn":"earlier","g":{"n":[1,2]},)"
            R"("nothing":null,"old":true,"undeclared":"u"})");
  EXPECT_EQ(Text(before), R"({"fn":"earlier","old":true})");  // the caller's object is kept
}

TEST(KeptGlobals, VarCarriesIntoTheNextRunAndLetDoesNot) {
  auto first = RunWithKept("var a = 1; let b = 2; function twice(x) { return 2 * x; }", {});
  ASSERT_TRUE(first) << first.error().Text();
  EXPECT_EQ(Text(*first), R"({"a":1})");

  // A fresh global: a is back as data, b and the function are gone, and a kept name can be
  // redeclared with var (keeping its value) or shadowed with let.
  auto second = SharedPool().Run([&](Realm& realm) -> base::Result<json::Value> {
    TRY(RestoreGlobals(realm, *first));
    return realm.Evaluate("var a; [a, typeof b, typeof twice]");
  });
  EXPECT_EQ(Outcome(second), R"([1,"undefined","undefined"])");

  auto third = RunWithKept("a = a + 1; let shadow = 5;", *first);
  EXPECT_EQ(Outcome(third), R"({"a":2})");
  auto shadowed = SharedPool().Run([&](Realm& realm) -> base::Result<json::Value> {
    TRY(RestoreGlobals(realm, *first));
    return realm.Evaluate("let a = 'lexical'; a");
  });
  EXPECT_EQ(Outcome(shadowed), R"("lexical")");
}

}  // namespace
}  // namespace vantle::js
