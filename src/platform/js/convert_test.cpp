/*
 * Runs short scripts and compares the JSON they convert to, or the error text they fail with,
 * against literals. The table-driven tests go from JS to json, through FromJs and the stricter
 * ToPlainJson. The ToJs tests go the other way: they define json values as globals, then let
 * script inspect them or hand them back. Where results are compared as printed text, member order
 * and number spelling count as well as the values.
 */
#include "platform/js/convert.h"

#include <gtest/gtest.h>

#include "platform/js/pool_testing.h"

namespace vantle::js {
namespace {

using testing::Eval;
using testing::Outcome;
using testing::Parse;
using testing::SharedPool;
using testing::Text;

struct FromJsCase {
  const char* script;
  const char* json;
  // Rows that leave this out expect false. It is all that separates the row for a real null from
  // the row for undefined, since both print as null.
  bool undefined = false;
};

// The rows sit on the edges of the conversion. 2147483648 is one past the largest int32 and
// -2147483648 is the smallest, so both number representations are covered. The object s is reached
// three times without containing itself, so repeated references must be written out again and not
// taken for a cycle. A hole in an array counts as undefined and gives null.
TEST(FromJs, FollowsJsonStringify) {
  const FromJsCase cases[] = {
      {"1 + 1", "2"},
      {"2 ** 31", "2147483648"},
      {"-(2 ** 31)", "-2147483648"},
      {"0.1 + 0.2", "0.30000000000000004"},
      {"-0", "0"},
      {"NaN", "null"},
      {"-Infinity", "null"},
      {"true", "true"},
      {"null", "null"},
      {"'h\u00e9llo \u2603 \U0001F600'", "\"h\u00e9llo \u2603 \U0001F600\""},
      {"'a\\u0000b'", "\"a\\u0000b\""},
      {"'\\uD800x'", "\"\uFFFDx\""},  // a lone surrogate cannot be UTF-8
      {"undefined", "null", true},
      {"(function f() {})", "null", true},
      {"Symbol('s')", "null", true},
      {"({a: 1, b: undefined, c() {}, d: Symbol('x'), [Symbol('k')]: 1, e: null})",
       "{\"a\":1,\"e\":null}"},
      {"[1, undefined, function() {}, Symbol('x'), NaN, Infinity, null]",
       "[1,null,null,null,null,null,null]"},
      {"({z: {y: [1, {x: 'w'}, []]}, a: {}})", "{\"a\":{},\"z\":{\"y\":[1,{\"x\":\"w\"},[]]}}"},
      {"let s = {v: 1}; ({a: s, b: [s, s]})", "{\"a\":{\"v\":1},\"b\":[{\"v\":1},{\"v\":1}]}"},
      {"new Date(Date.UTC(2024, 0, 2, 3, 4, 5, 6))", "\"2024-01-02T03:04:05.006Z\""},
      {"({toJSON(key) { return 'key=' + key; }})", "\"key=\""},
      {"({m: {toJSON(key) { return key; }}})", "{\"m\":\"m\"}"},
      {"[{toJSON(key) { return typeof key + key; }}]", "[\"string0\"]"},
      {"({toJSON() { return undefined; }})", "null", true},
      {"[new Number(3), new String('s'), new Boolean(false), Object(7)]", "[3,\"s\",false,7]"},
      {"({2: 'two', 1: 'one', b: 'bee'})", "{\"1\":\"one\",\"2\":\"two\",\"b\":\"bee\"}"},
      {"Object.create({inherited: 1}, {own: {value: 2, enumerable: true}, hidden: {value: 3}})",
       "{\"own\":2}"},
      {"({get g() { return 'got'; }})", "{\"g\":\"got\"}"},
      {"new Map([[1, 2]])", "{}"},
      {"new Proxy([1, {p: 2}], {})", "[1,{\"p\":2}]"},
      {"let a = []; a[3] = 'x'; a", "[null,null,null,\"x\"]"},
      {"new Uint8Array([1, 2])", "{\"0\":1,\"1\":2}"},
  };
  for (const FromJsCase& c : cases) {
    // EvaluateDetailed returns the Converted pair; a plain json::Value result would lose the
    // undefined flag checked below.
    auto r = SharedPool().Run([&](Realm& realm) { return realm.EvaluateDetailed(c.script); });
    // A failed row ends the test here, because r holds no value to read; the EXPECT lines below
    // let the remaining rows run.
    ASSERT_TRUE(r) << c.script << ": " << r.error().Text();
    EXPECT_EQ(Text(r->value), c.json) << c.script;
    EXPECT_EQ(r->undefined, c.undefined) << c.script;
  }
}

TEST(FromJs, NumbersAreDoubles) {
  auto r = Eval("({int32: 7, big: 2 ** 53, frac: 1.5})");
  ASSERT_TRUE(r) << r.error().Text();
  for (const char* key : {"int32", "big", "frac"}) {
    EXPECT_TRUE(r->Get(key).IsNumber()) << key;
  }
  EXPECT_EQ(r->Get("int32").AsNumber(), 7.0);
  // 2 ** 53 has an exact double, so comparing with == is sound here.
  EXPECT_EQ(r->Get("big").AsNumber(), 9007199254740992.0);
}

// The limits are probed from just outside. The first loop hangs 1000 objects under the root, which
// makes 1001 levels, and 2 ** 24 + 1 is one element over kMaxArrayLength. That array holds nothing
// but holes, so its length alone has to cause the refusal. Exceptions thrown by toJSON or a getter
// must come through with their own type and message.
TEST(FromJs, RefusesWhatJsonCannotHold) {
  struct Case {
    const char* script;
    const char* error;
  } cases[] = {
      {"let a = {}; a.self = a; a", "TypeError: cyclic object value"},
      {"let a = [1]; a.push({inner: [a]}); a", "TypeError: cyclic object value"},
      {"10n", "TypeError: BigInt value can't be serialized in JSON"},
      {"({n: Object(10n)})", "TypeError: BigInt value can't be serialized in JSON"},
      {"({toJSON() { throw new Error('no json'); }})", "Error: no json"},
      {"({get bad() { throw new RangeError('getter'); }})", "RangeError: getter"},
      {"let o = {}; let p = o; for (let i = 0; i < 1000; i++) { p.c = {}; p = p.c; } o",
       "RangeError: value nested deeper than 1000 levels"},
      {"let a = []; for (let i = 0; i < 100000; i++) a = [a]; a",
       "RangeError: value nested deeper than 1000 levels"},
      {"new Array(2 ** 24 + 1)", "RangeError: array longer than 16777216 elements"},
  };
  for (const auto& c : cases) {
    // Outcome puts "error: " before a failure's text, so a conversion that wrongly succeeds cannot
    // match. Several rows declare the same names with let, which works only while one evaluation
    // leaves nothing behind for the next.
    EXPECT_EQ(Outcome(Eval(c.script)), std::string("error: ") + c.error) << c.script;
  }
  // Exactly the limit still converts.
  auto r = Eval("let o = {}; let p = o; for (let i = 1; i < 1000; i++) { p.c = {}; p = p.c; } o");
  // Counting from 1 adds 999 objects under the root, 1000 levels in all.
  EXPECT_TRUE(r) << r.error().Text();
}

// ToPlainJson of the value of script, as "error: <text>" when it fails.
std::string Plain(const char* script) {
  return Outcome(SharedPool().Run([&](Realm& realm) -> base::Result<json::Value> {
    // Rooted because both the evaluation and the conversion can run the garbage collector, which
    // may move or free what v refers to.
    JS::RootedValue v(realm.Context());
    TRY(realm.EvaluateRaw(script, {}, &v));
    // ToPlainJson must run in the value's realm, and EvaluateRaw hands back a bare JS value, so
    // the realm is entered by hand before converting.
    JSAutoRealm enter(realm.Context(), realm.Global());
    return ToPlainJson(realm.Context(), v);
  }));
}

// undefined is the one lenient case: the member u stays and becomes null, where ToJson would leave
// it out. Dates and boxed numbers are still reduced to plain values first, so they pass.
TEST(ToPlainJson, RefusesWhatJsonStringifyWouldDropOrNull) {
  struct Case {
    const char* script;
    const char* outcome;
  } cases[] = {
      {"({a: 1, b: [1.5, 'x', null, true], c: {d: {}}})",
       R"({"a":1,"b":[1.5,"x",null,true],"c":{"d":{}}})"},
      {"undefined", "null"},
      {"({u: undefined, l: [undefined]})", R"({"l":[null],"u":null})"},
      {"({d: new Date(0), n: new Number(3)})", R"({"d":"1970-01-01T00:00:00.000Z","n":3})"},
      {"({toJSON() { return [1]; }})", "[1]"},
      {"(function f() {})", "error: TypeError: a function has no JSON form"},
      {"({deep: [{m() {}}]})", "error: TypeError: a function has no JSON form"},
      {"[Symbol('s')]", "error: TypeError: a symbol has no JSON form"},
      {"({n: NaN})", "error: TypeError: NaN has no JSON form"},
      {"[1 / 0]", "error: TypeError: Infinity has no JSON form"},
      {"-Infinity", "error: TypeError: -Infinity has no JSON form"},
      {"({b: 10n})", "error: TypeError: BigInt value can't be serialized in JSON"},
      {"let a = {}; a.self = a; a", "error: TypeError: cyclic object value"},
  };
  for (const auto& c : cases) EXPECT_EQ(Plain(c.script), c.outcome) << c.script;
}

TEST(ToJs, RoundTripsNestedValues) {
  const char* doc =
      R"({"name":"n\u00e9","n":3,"f":-2.5,"t":true,"nil":null,"0":"zero",)"
      R"("list":[1,"two",[3,{"deep":{"deeper":[false]}}],{}],"empty":[]})";
  json::Value value = Parse(doc);
  auto r = SharedPool().Run([&](Realm& realm) -> base::Result<json::Value> {
    TRY(realm.DefineValue("doc", value));
    TRY(realm.DefineValue("n", json::Value(3.0)));
    // Checks the value from inside script before it is read back, so two conversions with matching
    // mistakes cannot cancel out. doc[0] must find the member named "0", since JS treats the index
    // and that name as one key. The count of 8 is the number of top-level members in doc.
    auto types = TRY(realm.Evaluate(
        "[typeof doc.n, Number.isInteger(n) && n === 3, Array.isArray(doc.list), "
        "doc.list[2][1].deep.deeper[0], doc[0], doc.nil === null, Object.keys(doc).length]"));
    if (Text(types) != R"(["number",true,true,false,"zero",true,8])") {
      return base::Failf("unexpected JS view: {}", Text(types));
    }
    return realm.Evaluate("doc");
  });
  ASSERT_TRUE(r) << r.error().Text();
  EXPECT_EQ(*r, value);
  EXPECT_EQ(Text(*r), Text(value));
}

TEST(ToJs, ReplacesInvalidUtf8AndRefusesCyclesAndDepth) {
  json::Value cyclic = json::Value::Object();
  // Copies of a json container share their contents, so storing the object in itself makes a real
  // cycle.
  cyclic.Set("self", cyclic);
  json::Value deep = json::Value::Array();
  json::Value cur = deep;
  // cur walks down to the innermost array while deep keeps the outermost. Counting from 1 to 1000
  // adds 1000 arrays below deep, so it has 1001 levels, one too many.
  for (int i = 1; i < kMaxDepth + 1; i++) {
    json::Value next = json::Value::Array();
    cur.Push(next);
    cur = next;
  }
  auto r = SharedPool().Run([&](Realm& realm) -> base::Result<json::Value> {
    // The literal is split because "\xffb" would be read as a single, longer hex escape.
    TRY(realm.DefineValue("bad", json::Value(std::string("a\xff" "b"))));
    auto fixed = TRY(realm.Evaluate("bad === 'a\\uFFFDb'"));
    // No TRY here or on the next call: the failures are the expected results and are collected as
    // text. The cycle has no end, so it runs into the depth limit and reports the same RangeError
    // as the deep array.
    auto refused = realm.DefineValue("cyclic", cyclic);
    auto too_deep = realm.DefineValue("deep", deep);
    json::Value out = json::Value::Array();
    out.Push(fixed);
    out.Push(refused ? "defined" : refused.error().Text());
    out.Push(too_deep ? "defined" : too_deep.error().Text());
    return out;
  });
  // Comes before the ASSERT, which would return early on failure and skip it.
  cyclic.Erase("self");  // let the test's own cycle be freed
  ASSERT_TRUE(r) << r.error().Text();
  EXPECT_EQ(Text(*r),
            "[true,\"RangeError: value nested deeper than 1000 levels\","
            "\"RangeError: value nested deeper than 1000 levels\"]");
}

}  // namespace
}  // namespace vantle::js
