/*
 * Calls C++ host functions from scripts and checks how arguments, results and errors cross the
 * boundary, and how long captured state lives. Tests with a single function go through EvalWith;
 * those that need the realm itself pass their own lambda to Run. Outcomes are compared as text:
 * JSON for a value, or "error: " and the message for a failed run.
 */
#include "platform/js/host_function.h"

#include <memory>
#include <new>
#include <stdexcept>

#include <gtest/gtest.h>

#include "platform/js/pool_testing.h"

namespace vantle::js {
namespace {

using testing::Outcome;
using testing::SharedPool;
using testing::Text;

// Evaluates source after defining one host function.
base::Result<json::Value> EvalWith(const char* name, HostFunction fn, const std::string& source) {
  // Capturing by reference relies on Run returning only when the job has delivered its result. A
  // failed definition is returned in place of the script's value.
  return SharedPool().Run([&](Realm& realm) -> base::Result<json::Value> {
    TRY(realm.DefineFunction(name, fn));
    return realm.Evaluate(source);
  });
}

TEST(HostFunction, ErrorTextReachesTheScriptIntact) {
  HostFunction fail = [](const CallInfo&) -> base::Result<json::Value> {
    // Percent signs would be mangled if the text were ever used as a printf format.
    return base::Fail("100% %s %d done");
  };
  EXPECT_EQ(Outcome(EvalWith("Fail", fail,
                             "try { Fail(); 'not thrown' } catch (e) {\n"
                             "  (e instanceof Error) + ' ' + e.name + ': ' + e.message\n"
                             "}")),
            "\"true Error: 100% %s %d done\"");
  // Uncaught, the error fails the run: the first prefix comes from Outcome, the second is the JS
  // error's name.
  EXPECT_EQ(Outcome(EvalWith("Fail", fail, "Fail()")), "error: Error: 100% %s %d done");
}

TEST(HostFunction, CxxExceptionsBecomeCatchableErrors) {
  // One case for each catch clause around a host call: a standard exception, bad_alloc and a type
  // not derived from std::exception.
  struct Case {
    std::function<void()> thrower;
    const char* message;
  } cases[] = {
      {[] { throw std::runtime_error("boom 50% %n"); }, "boom 50% %n"},
      {[] { throw std::bad_alloc(); }, "out of memory"},
      {[] { throw 42; }, "host function failed with an unknown exception"},
  };
  for (const auto& c : cases) {
    HostFunction fn = [&](const CallInfo&) -> base::Result<json::Value> {
      c.thrower();
      return json::Value();
    };
    EXPECT_EQ(Outcome(EvalWith("Throw", fn,
                               "try { Throw(); 'not thrown' } catch (e) { e.name + ': ' + e.message }")),
              Text(std::string("Error: ") + c.message));
  }
}

TEST(HostFunction, ReceivesArgumentsAsJson) {
  // Filled in by the probe during the run and read after it, so it has to live outside the
  // callable.
  json::Value seen;
  HostFunction probe = [&](const CallInfo& call) -> base::Result<json::Value> {
    // Two lists parallel to the arguments, as JSON alone cannot tell undefined or a function from
    // null.
    json::Value undefined = json::Value::Array(), functions = json::Value::Array();
    for (size_t i = 0; i < call.Count(); i++) {
      undefined.Push(call.IsUndefined(i));
      functions.Push(call.IsFunction(i));
    }
    seen = json::Value::Record();
    seen.Set("name", call.Name());
    seen.Set("count", call.Count());
    seen.Set("args", json::Value::Array(call.Args()));
    seen.Set("undefined", undefined);
    seen.Set("functions", functions);
    // Index Count() is one past the last argument, here 7, and must read as undefined and as JSON
    // null.
    seen.Set("beyond", call.IsUndefined(call.Count()) && call.Arg(call.Count()).IsNull());
    return json::Value("ok");
  };
  // Arguments 2, 3 and 5 all arrive as null, and only the flags tell them apart. Inside x,
  // undefined in the array becomes null while the member f is dropped; the Date becomes its ISO
  // string.
  auto r = EvalWith("Probe", probe,
                    "Probe(1, 'a', undefined, () => 1, {x: [1, undefined], f() {}}, null, new "
                    "Date(0))");
  ASSERT_TRUE(r) << r.error().Text();
  EXPECT_EQ(Text(*r), "\"ok\"");
  EXPECT_EQ(Text(seen),
            "{\"name\":\"Probe\",\"count\":7,"
            "\"args\":[1,\"a\",null,null,{\"x\":[1,null]},null,\"1970-01-01T00:00:00.000Z\"],"
            "\"undefined\":[false,false,true,false,false,false,false],"
            "\"functions\":[false,false,false,true,false,false,false],\"beyond\":true}");
}

TEST(HostFunction, UnconvertibleArgumentThrowsWithoutCallingTheHost) {
  // Arguments are converted before the callable runs, so a cyclic object must leave this false.
  bool called = false;
  HostFunction fn = [&](const CallInfo&) -> base::Result<json::Value> {
    called = true;
    return json::Value();
  };
  EXPECT_EQ(Outcome(EvalWith("Take", fn,
                             "let a = {}; a.a = a;\n"
                             "try { Take(a); 'taken' } catch (e) { e.name + ': ' + e.message }")),
            "\"TypeError: cyclic object value\"");
  EXPECT_FALSE(called);
}

TEST(HostFunction, ResultBecomesAJsValue) {
  HostFunction get = [](const CallInfo&) -> base::Result<json::Value> {
    return testing::Parse(R"({"items":[1,2,3],"n":4,"name":"box","nested":{"ok":true}})");
  };
  // Pushing to items gives length 4, which shows that the script gets an ordinary array it can
  // change.
  EXPECT_EQ(Outcome(EvalWith("Get", get,
                             "let d = Get(); d.items.push(d.n);\n"
                             "[d.items.length, typeof d.n, d.name, d.nested.ok]")),
            "[4,\"number\",\"box\",true]");
}

TEST(HostFunction, CanEvaluateMoreScriptAndSetRawResults) {
  auto r = SharedPool().Run([&](Realm& realm) -> base::Result<json::Value> {
    // Re-enters the realm while the outer script is still running. An inner failure is returned as
    // this function's error, so the outer catch sees "ReferenceError: nope is not defined" as its
    // message.
    TRY(realm.DefineFunction("Eval", [](const CallInfo& call) {
      return call.Owner().Evaluate(call.Arg(0).AsString(), {.filename = "inner"});
    }));
    TRY(realm.DefineFunction("Self", [](const CallInfo& call) -> base::Result<json::Value> {
      call.SetResult(call.Raw().calleev());  // a function has no JSON form: hand it back raw
      // Ignored, because SetResult has already supplied the return value.
      return json::Value();
    }));
    // The inner 1 + 2 comes back as the number 3, and doubling it gives 6.
    return realm.Evaluate(
        "let fromInner = Eval('1 + 2') * 2;\n"
        "let caught = ''; try { Eval('nope') } catch (e) { caught = e.message }\n"
        "[fromInner, caught, Self() === Self]");
  });
  EXPECT_EQ(Outcome(r), "[6,\"ReferenceError: nope is not defined\",true]");
}

TEST(HostFunction, DefinedOnAnObject) {
  auto r = SharedPool().Run([&](Realm& realm) -> base::Result<json::Value> {
    // Rooted because later calls may collect garbage, which could free or move an unrooted object.
    JS::RootedValue api(realm.Context());
    TRY(realm.EvaluateRaw("globalThis.api = {}", {}, &api));
    JS::RootedObject target(realm.Context(), &api.toObject());
    TRY(realm.DefineFunction(target, "Twice", [](const CallInfo& call) -> base::Result<json::Value> {
      return call.Arg(0).AsNumber() * 2;
    }));
    // The second element shows that Twice was defined on api alone and not on the global.
    return realm.Evaluate("[api.Twice(21), typeof Twice]");
  });
  EXPECT_EQ(Outcome(r), "[42,\"undefined\"]");
}

TEST(HostFunction, CapturedStateIsReleasedWhenTheRunEnds) {
  auto token = std::make_shared<int>(7);
  std::weak_ptr<int> watch = token;
  // A pool of its own with a single thread, so the second job has to wait for the first run's
  // teardown.
  Pool pool({.threads = 1, .max_threads = 1});
  // Moving the token in leaves the test with only the weak reference.
  auto r = pool.Run([token = std::move(token)](Realm& realm) mutable
                            -> base::Result<json::Value> {
    HostFunction fn = [token](const CallInfo&) -> base::Result<json::Value> { return *token; };
    // Drops the job's own reference, so the one captured by fn decides whether watch expires.
    token.reset();
    TRY(realm.DefineFunction("Token", std::move(fn)));
    return realm.Evaluate("Token()");
  });
  EXPECT_EQ(Outcome(r), "7");
  // The result is delivered before the run is torn down; the next job on the thread starts
  // after it.
  EXPECT_TRUE(pool.Run([](Realm&) { return base::Ok(); }));
  EXPECT_TRUE(watch.expired());
}

}  // namespace
}  // namespace vantle::js
