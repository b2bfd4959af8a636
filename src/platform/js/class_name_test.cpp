/*
 * Runs a table of scripts and checks the class name of each result, first by calling ClassName on
 * the raw value, then, where the case allows, through a host function that reports the class of
 * its argument. Both must agree with the table, so the host function's view cannot drift from the
 * direct one.
 */
#include "platform/js/class_name.h"

#include <string>

#include <gtest/gtest.h>

#include "platform/js/pool_testing.h"

namespace vantle::js {
namespace {

using testing::SharedPool;

TEST(ClassName, NamesBuiltinClassesAndPrimitiveTypes) {
  struct Case {
    // Object and function literals are in parentheses because a bare "{}" would parse as a block
    // and a bare "function() {}" as a declaration.
    const char* script;
    const char* name;
    bool host = true;  // also passed to a host function (which refuses some arguments)
  } cases[] = {
      {"({})", "Object"},
      {"Object.create(null)", "Object"},
      {"new (class Box {})()", "Object"},
      {"[]", "Array"},
      {"new Proxy([], {})", "Array"},
      {"new Proxy(new Map(), {})", "Object"},
      {"let r = Proxy.revocable([], {}); r.revoke(); r.proxy", "Object", false},
      {"(function() {})", "Function"},
      {"() => 1", "Function"},
      {"(class Box {})", "Function"},
      {"Math.max", "Function"},
      {"Math.max.bind(null)", "Function"},
      {"new Proxy(function() {}, {})", "Function"},
      {"new Date(0)", "Date"},
      {"/x/g", "RegExp"},
      {"new Map()", "Map"},
      {"new Set()", "Set"},
      {"new Map().keys()", "Map Iterator"},
      {"Promise.resolve(1)", "Promise"},
      {"new TypeError('t')", "Error"},
      {"(function() { return arguments; })()", "Arguments"},
      {"new Number(1)", "Number"},
      {"new String('s')", "String"},
      {"new Uint8Array(2)", "Uint8Array"},
      {"new WeakMap()", "WeakMap"},
      {"Object(Symbol('s'))", "Symbol"},
      {"Math", "Math"},
      {"JSON", "JSON"},
      {"1", "number"},
      {"2.5", "number"},
      {"NaN", "number"},
      {"'text'", "string"},
      {"false", "boolean"},
      {"undefined", "undefined"},
      {"null", "null"},
      {"Symbol('s')", "symbol"},
      {"10n", "bigint", false},
  };
  // Checked both directly and through a host function's view of its argument.
  auto r = SharedPool().Run([&](Realm& realm) -> base::Result<bool> {
    // Defined once before the loop, as all cases run in the same realm.
    TRY(realm.DefineFunction("Kind", [](const CallInfo& call) -> base::Result<json::Value> {
      return json::Value(call.ArgClass(0));
    }));
    for (const auto& c : cases) {
      JS::RootedValue v(realm.Context());
      TRY(realm.EvaluateRaw(c.script, {}, &v));
      // ClassName works on the context's current realm, so the realm of the value is entered
      // first.
      JSAutoRealm enter(realm.Context(), realm.Global());
      EXPECT_EQ(ClassName(realm.Context(), v), c.name) << c.script;
      // The revoked proxy's script is a series of statements, which cannot stand as an argument
      // inside "Kind(...)".
      if (!c.host) continue;
      auto seen = TRY(realm.Evaluate(std::string("Kind(") + c.script + ")"));
      EXPECT_EQ(seen.IsString() ? seen.AsString() : "<not a string>", c.name) << c.script;
    }
    // An argument that was not passed is classed like an explicit undefined.
    EXPECT_EQ(TRY(realm.Evaluate("Kind()")).AsString(), "undefined");
    return true;
  });
  // A failed TRY ends the run early and shows up here, while a mismatch is recorded by EXPECT_EQ
  // and lets the other cases go on.
  ASSERT_TRUE(r) << r.error().Text();
}

}  // namespace
}  // namespace vantle::js
