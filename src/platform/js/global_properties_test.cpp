/*
 * Runs scripts and host calls against one realm's global object and checks what its property
 * listing, reads, definitions and deletions report. Each test passes a lambda to SharedPool().Run,
 * and TRY inside it turns the first unexpected failure into the run's result. Listings are
 * compared as the short text Describe makes, and mixed results are collected in a JSON array that
 * Outcome turns into text. The steps of one lambda share a global, so later ones depend on the
 * properties that earlier ones left.
 */
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/js/pool_testing.h"
#include "platform/js/realm.h"

namespace vantle::js {
namespace {

using testing::Outcome;
using testing::SharedPool;

// "name" for an enumerable property, "(name)" for one that is not; "*" marks a built-in.
std::string Describe(const GlobalProperty& p) {
  std::string text = p.enumerable ? p.name : "(" + p.name + ")";
  return p.builtin ? "*" + text : text;
}

// The returned pointer points into all, so the vector must be a named object that outlives it and
// is not changed meanwhile. nullptr means that no property has that name.
const GlobalProperty* FindProperty(const std::vector<GlobalProperty>& all, std::string_view name) {
  auto it = std::find_if(all.begin(), all.end(), [&](const auto& p) { return p.name == name; });
  return it == all.end() ? nullptr : &*it;
}

TEST(GlobalProperties, FreshGlobalHoldsOnlyNonEnumerableBuiltins) {
  auto r = SharedPool().Run([&](Realm& realm) { return realm.GlobalProperties(); });
  ASSERT_TRUE(r) << r.error().Text();
  for (const char* name : {"Array", "Math", "JSON", "Intl", "globalThis", "undefined", "NaN",
                           "Infinity", "parseInt", "Object"}) {
    const GlobalProperty* p = FindProperty(*r, name);
    ASSERT_NE(p, nullptr) << name;
    EXPECT_EQ(Describe(*p), "*(" + std::string(name) + ")");
  }
  // Covers the whole listing, not just the sampled names, so a single enumerable or non-built-in
  // entry fails the test and is named in the message.
  for (const GlobalProperty& p : *r) EXPECT_TRUE(p.builtin && !p.enumerable) << Describe(p);
}

TEST(GlobalProperties, TellsTheSnippetsOwnGlobalsFromBuiltins) {
  auto r = SharedPool().Run([&](Realm& realm) -> base::Result<std::vector<std::string>> {
    TRY(realm.DefineFunction("Host", [](const CallInfo&) { return json::Value(1); }));
    TRY(realm.Evaluate(
        "var a = 1; function f() {} let b = 2; const c = 3; class K {}\n"
        "undeclared = 4; globalThis.g = 5; Array.from([]);\n"
        "Object.defineProperty(globalThis, 'hidden', {value: 6, enumerable: false});\n"
        "var Math = 7;  // redeclaring a built-in keeps it built-in and hidden"));
    std::vector<std::string> own;
    for (const GlobalProperty& p : TRY(realm.GlobalProperties())) {
      // Math and Array are let through so that a redeclared and a merely used built-in show up in
      // the result; the other built-ins would swamp it.
      if (!p.builtin || p.name == "Math" || p.name == "Array") own.push_back(Describe(p));
    }
    // The listing order is not part of the test. By character code "(" sorts before "*", then
    // capitals, then small letters, hence "(hidden)", "*(Array)", "Host", "a".
    std::sort(own.begin(), own.end());
    return own;
  });
  ASSERT_TRUE(r) << r.error().Text();
  // b, c and K are absent because let, const and class do not create properties of the global
  // object.
  EXPECT_EQ(*r, (std::vector<std::string>{"(hidden)", "*(Array)", "*(Math)", "Host", "a", "f",
                                          "g", "undeclared"}));
}

TEST(GlobalProperties, ReadsDefinesAndDeletes) {
  auto r = SharedPool().Run([&](Realm& realm) -> base::Result<json::Value> {
    TRY(realm.Evaluate(
        "var declared = {n: [1, 2]}; let lexical = 1; assigned = 'x';\n"
        "Object.defineProperty(globalThis, 'boom', {get() { throw new Error('getter'); }});"));
    json::Value out = json::Value::Array();
    // Folds three outcomes into one JSON value. Undefined has no JSON form, so it gets a marker
    // string that differs from a real null.
    auto read = [&](std::string_view name) {
      auto v = realm.GetGlobal(name);
      if (!v) return json::Value("error: " + v.error().Text());
      return v->undefined ? json::Value("[undefined]") : v->value;
    };
    out.Push(read("declared"));
    out.Push(read("lexical"));  // not a property of the global
    out.Push(read("missing"));
    // Reading an accessor runs its getter, so the thrown Error comes back as a failed read:
    // "error: Error: getter".
    out.Push(read("boom"));

    TRY(realm.DefineGlobal("hiddenConfig", testing::Parse(R"({"k":1})"), {.enumerable = false}));
    TRY(realm.DefineGlobal("fixed", json::Value(1), {.writable = false, .configurable = false}));
    out.Push(TRY(realm.Evaluate(
        "fixed = 2;  // ignored outside strict mode\n"
        "[hiddenConfig.k, Object.keys(globalThis).includes('hiddenConfig'), fixed]")));
    // Failure is the expected outcome here, so the result is inspected by hand; TRY would end the
    // run.
    auto strict = realm.Evaluate("'use strict'; fixed = 3");
    out.Push(strict ? json::Value("assigned") : json::Value(strict.error().Text()));
    // A top-level var makes a non-configurable property, so defining it anew with the default
    // attributes is refused.
    auto redefine = realm.DefineGlobal("declared", json::Value(0));
    out.Push(redefine ? json::Value("redefined") : json::Value(redefine.error().Text()));

    json::Value deleted = json::Value::Array();
    // Gives true, false, false, true: a plain assignment is configurable, var and "fixed" are not,
    // and deleting a missing name counts as success, as with the JS delete operator.
    for (const char* name : {"assigned", "declared", "fixed", "never"}) {
      deleted.Push(TRY(realm.DeleteGlobal(name)));
    }
    out.Push(deleted);
    // "object" for declared also shows that the refused redefinition did not leave the number 0
    // behind.
    out.Push(TRY(realm.Evaluate("[typeof assigned, typeof declared, typeof fixed]")));
    return out;
  });
  EXPECT_EQ(Outcome(r),
            R"([{"n":[1,2]},"[undefined]","[undefined]","error: Error: getter",)"
            R"([1,false,1],"TypeError: \"fixed\" is read-only",)"
            R"("TypeError: can't redefine non-configurable property \"declared\"",)"
            R"([true,false,false,true],["undefined","object","number"]])");
}

TEST(GlobalProperties, ABuiltinCanBeReplacedAndStaysMarkedBuiltin) {
  auto r = SharedPool().Run([&](Realm& realm) -> base::Result<json::Value> {
    TRY(realm.DefineGlobal("Intl", testing::Parse(R"({"own":true})"), {.enumerable = false}));
    const GlobalProperty* p = nullptr;
    // Kept in a local because p points into it.
    auto all = TRY(realm.GlobalProperties());
    p = FindProperty(all, "Intl");
    if (!p) return base::Fail("Intl is not listed");
    json::Value out = json::Value::Array();
    out.Push(json::Value(Describe(*p)));
    // NumberFormat is gone, so the host's object replaced the engine's Intl rather than being
    // merged into it.
    out.Push(TRY(realm.Evaluate("[Intl.own, typeof Intl.NumberFormat]")));
    return out;
  });
  EXPECT_EQ(Outcome(r), R"js(["*(Intl)",[true,"undefined"]])js");
}

}  // namespace
}  // namespace vantle::js
