#include "platform/js/realm.h"

#include <vector>

#include <gtest/gtest.h>

#include "platform/js/errors.h"
#include "platform/js/pool_testing.h"

namespace vantle::js {
namespace {

using testing::Outcome;
using testing::Parse;
using testing::SharedPool;

TEST(Realm, CallsScriptFunctionsWithJsonArguments) {
  auto r = SharedPool().Run([&](Realm& realm) -> base::Result<json::Value> {
    TRY(realm.Evaluate(
        "function scale(box, k) {\n"
        "  return {w: box.w * k, h: box.h * k, tags: box.tags.concat(['scaled'])};\n"
        "}"));
    json::Value args[] = {Parse(R"({"w":2,"h":3,"tags":["a"]})"), json::Value(10)};
    json::Value out = json::Value::Array();
    out.Push(TRY(realm.Call("scale", args)));
    auto missing = realm.Call("nope");
    out.Push(missing ? json::Value("called") : json::Value(missing.error().Text()));
    std::vector<json::Value> code = {json::Value("throw new TypeError('t')")};
    auto thrown = realm.Call("eval", code);
    out.Push(thrown ? json::Value("called") : json::Value(thrown.error().Text()));
    return out;
  });
  EXPECT_EQ(Outcome(r),
            R"([{"h":30,"tags":["a","scaled"],"w":20},"js: nope is not a function","TypeError: t"])");
}

TEST(Realm, DefinedValuesAreOrdinaryGlobals) {
  auto r = SharedPool().Run([&](Realm& realm) -> base::Result<json::Value> {
    TRY(realm.DefineValue("config", Parse(R"({"scale":2,"names":["x"]})")));
    return realm.Evaluate(
        "config.names.push('y'); config.scale *= 3;\n"
        "[config, Object.keys(globalThis).includes('config')]");
  });
  EXPECT_EQ(Outcome(r), R"([{"names":["x","y"],"scale":6},true])");
}

// Set-up code compiled once per thread still runs afresh in every global, and fails the way
// any evaluated script does.
TEST(Realm, KeptSetupRunsAfreshInEveryGlobal) {
  Pool pool({.threads = 1, .max_threads = 1});  // one thread: the later jobs reuse what the first compiled
  constexpr std::string_view counter =
      "var runs = (typeof runs === 'number' ? runs : 0) + 1;\n"
      "function twice(x) { return [x, x]; }\n"
      "function boom() { throw new RangeError('bad ' + runs); }\n"
      "twice(runs)";
  auto kept = [&](std::string_view source, const Origin& origin) {
    return pool.Run([&](Realm& realm) -> base::Result<json::Value> {
      JS::RootedValue out(realm.Context());
      TRY(realm.EvaluateKept(source, origin, &out));
      JSAutoRealm enter(realm.Context(), realm.Global());
      return ToJson(realm.Context(), out);
    });
  };
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(Outcome(kept(counter, {.filename = "setup"})), "[1,1]") << "run " << i;
  }
  // Same name and line, other text: not taken for the script above.
  EXPECT_EQ(Outcome(kept("runs = 40; runs + 2", {.filename = "setup"})), "42");

  // A throw inside a kept function keeps the origin's name and line numbering.
  auto thrown = pool.Run([&](Realm& realm) -> base::Status {
    JS::RootedValue out(realm.Context());
    TRY(realm.EvaluateKept(counter, {.filename = "setup", .line = 10}, &out));
    return realm.EvaluateKept("boom()", {.filename = "later"}, &out);
  });
  ASSERT_FALSE(thrown);
  EXPECT_EQ(thrown.error().Text(), "RangeError: bad 1");
  const ScriptError* where = base::As<ScriptError>(thrown.error());
  ASSERT_NE(where, nullptr);
  EXPECT_EQ(where->file, "setup");
  EXPECT_EQ(where->line, 12u);

  // A syntax error fails every time, not only when first compiled.
  for (int i = 0; i < 2; ++i) {
    auto bad = kept("let = = 1;", {.filename = "broken", .line = 3});
    ASSERT_FALSE(bad);
    const ScriptError* syntax = base::As<ScriptError>(bad.error());
    ASSERT_NE(syntax, nullptr);
    EXPECT_EQ(syntax->name, "SyntaxError");
    EXPECT_EQ(syntax->line, 3u);
  }
}

// A promise rejected with no handler once the script and its jobs are done fails the
// evaluation as a throw would, with the rejection's reason and where it came from; one that is
// handled, even by a later job, does not.
TEST(Realm, UnhandledRejectionFailsTheEvaluation) {
  struct Case {
    const char* source;
    const char* outcome;
    unsigned line;  // of the reported position, 0 when none is expected
  } cases[] = {
      {"Promise.reject(new Error('x')); 'done'", "error: Error: x", 1},
      {"Promise.resolve().then(() => {\n  throw new TypeError('in then');\n}); 'done'",
       "error: TypeError: in then", 2},
      {"(async () => { await null;\n  null.f(); })(); 'done'",
       "error: TypeError: null has no properties", 2},
      {"Promise.reject('plain'); 'done'", "error: plain", 0},
      {"Promise.reject(new Error('first')); Promise.reject(new Error('second')); 1",
       "error: Error: first", 1},
      {"Promise.reject(new Error('x')).catch(() => {}); 'done'", R"("done")", 0},
      {"const p = Promise.reject(new Error('x'));\n"
       "Promise.resolve().then(() => p.catch(() => {})); 'late handler'",
       R"("late handler")", 0},
      {"(async () => { try { await Promise.reject(new Error('x')); } catch {} })(); 'caught'",
       R"("caught")", 0},
      {"new Promise(() => {}); 'never settles'", R"("never settles")", 0},
  };
  for (const Case& c : cases) {
    auto r = SharedPool().Run([&](Realm& realm) { return realm.Evaluate(c.source); });
    EXPECT_EQ(Outcome(r), c.outcome) << c.source;
    if (!r && c.line != 0) {
      const ScriptError* where = base::As<ScriptError>(r.error());
      ASSERT_NE(where, nullptr) << c.source;
      EXPECT_EQ(where->line, c.line) << c.source;
    }
  }
  // Each rejection is reported once: the next evaluation in the same global is not blamed.
  auto r = SharedPool().Run([&](Realm& realm) -> base::Result<json::Value> {
    EXPECT_FALSE(realm.Evaluate("Promise.reject(new Error('once'))"));
    return realm.Evaluate("'clean'");
  });
  EXPECT_EQ(Outcome(r), R"("clean")");
}

}  // namespace
}  // namespace vantle::js
