#include "platform/js/realm.h"

#include <vector>

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace vantle::js
