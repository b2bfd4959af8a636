// Set-up code that replaces built-in functions before a snippet runs.
#include <cstdint>
#include <string>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <js/Conversions.h>

#include "platform/js/pool_testing.h"

namespace vantle::js {
namespace {

using testing::Outcome;
using testing::SharedPool;

// Replaces Number.prototype.toLocaleString with a host function that reads the number it is
// called on, and Math.random with a seeded script generator.
base::Status ReplaceBuiltins(Realm& realm) {
  JS::RootedValue proto(realm.Context());
  TRY(realm.EvaluateRaw("Number.prototype", {.filename = "setup"}, &proto));
  JS::RootedObject target(realm.Context(), &proto.toObject());
  TRY(realm.DefineFunction(target, "toLocaleString",
                           [](const CallInfo& call) -> base::Result<json::Value> {
                             double n = 0;
                             JS::RootedValue self(call.Context(), call.Raw().thisv());
                             if (!JS::ToNumber(call.Context(), self, &n)) {
                               return base::Fail("not a number");
                             }
                             std::string locale =
                                 call.Arg(0).IsString() ? call.Arg(0).AsString() : "none";
                             return json::Value(fmt::format("{}@{}", n, locale));
                           }));
  TRY(realm.Evaluate(
      "(() => {\n"
      "  let s = 0x9E3779B9;\n"
      "  Math.random = function random() {\n"
      "    s ^= s << 13; s >>>= 0; s ^= s >>> 17; s ^= s << 5; s >>>= 0;\n"
      "    return s / 4294967296;\n"
      "  };\n"
      "})();",
      {.filename = "setup"}));
  return base::Ok();
}

// The first values of the same xorshift32 sequence, computed here.
std::string ExpectedRandoms(int count) {
  uint32_t s = 0x9E3779B9u;
  std::string out;
  for (int i = 0; i < count; i++) {
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    out += (i ? "," : "") + fmt::format("{}", s / 4294967296.0);
  }
  return out;
}

TEST(BuiltinReplacement, StaysReplacedForTheWholeRunAndOnlyThere) {
  const char* snippet =
      "[(1234.5).toLocaleString('de-CH'), (7).toLocaleString(), Math.random(), Math.random()]";
  auto run = SharedPool().Run([&](Realm& realm) -> base::Result<json::Value> {
    TRY(ReplaceBuiltins(realm));
    json::Value out = json::Value::Array();
    out.Push(TRY(realm.Evaluate(snippet)));
    // Later evaluations of the same run still see the replacements and the generator's state.
    out.Push(TRY(realm.Evaluate("[(1).toLocaleString('fr'), Math.random()]")));
    return out;
  });
  EXPECT_EQ(Outcome(run), fmt::format(R"([["1234.5@de-CH","7@none",{}],["1@fr",{}]])",
                                      ExpectedRandoms(2),
                                      ExpectedRandoms(3).substr(ExpectedRandoms(2).size() + 1)));

  // The next run gets a fresh global with the engine's own functions.
  auto next = SharedPool().Run([&](Realm& realm) {
    return realm.Evaluate("[(1234.5).toLocaleString('en-US'), Math.random.name]");
  });
  EXPECT_EQ(Outcome(next), R"(["1,234.5","random"])");
}

TEST(BuiltinReplacement, HoldsAcrossAPinnedSession) {
  Pinned session = SharedPool().Pin();
  auto set_up = session.Run([](Realm& realm) { return ReplaceBuiltins(realm); });
  ASSERT_TRUE(set_up) << set_up.error().Text();
  EXPECT_EQ(Outcome(session.Evaluate("var first = Math.random(); (5).toLocaleString('it')")),
            R"("5@it")");
  EXPECT_EQ(Outcome(session.Evaluate("[first, Math.random()]")),
            "[" + ExpectedRandoms(2) + "]");
}

}  // namespace
}  // namespace vantle::js
