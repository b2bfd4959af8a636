/*
 * Checks the errors that failing scripts produce: their text, name, source position and stack, and
 * that a pool thread still works after running out of memory. The table-driven tests evaluate one
 * script per row and read the ScriptError detail attached to the returned error. The last test
 * builds a pool of its own, because it needs a small heap.
 */
#include "platform/js/errors.h"

#include <gtest/gtest.h>

#include "platform/js/pool_testing.h"

namespace vantle::js {
namespace {

using testing::Eval;

// An empty name in a row means either a thrown value that is not an Error or an Error whose name
// the script blanked. The row that changes message after construction shows that the object's
// current properties win over what was recorded when it was created.
TEST(ScriptErrors, TextIsNameAndMessageOrTheThrownValue) {
  struct Case {
    const char* script;
    const char* text;
    const char* name;
  } cases[] = {
      {"foo", "ReferenceError: foo is not defined", "ReferenceError"},
      {"throw new Error('custom')", "Error: custom", "Error"},
      {"throw new RangeError('r')", "RangeError: r", "RangeError"},
      {"null.x", "TypeError: null has no properties", "TypeError"},
      {"throw new Error()", "Error", "Error"},
      {"let e = new Error('only the message'); e.name = ''; throw e", "only the message", ""},
      {"class MyError extends Error { constructor(m) { super(m); this.name = 'MyError'; } }\n"
       "throw new MyError('bad')",
       "MyError: bad", "MyError"},
      {"let e = new TypeError('before'); e.message = 'after'; throw e", "TypeError: after",
       "TypeError"},
      {"throw 'x'", "x", ""},
      {"throw '100% %s'", "100% %s", ""},
      {"throw 42", "42", ""},
      {"throw undefined", "undefined", ""},
      {"throw null", "null", ""},
      {"throw {a: 1, b: [true]}", "{\"a\":1,\"b\":[true]}", ""},
      {"throw Symbol('s')", "Symbol(s)", ""},
      {"let c = {}; c.c = c; throw c", "[object Object]", ""},
      {"function f() { return f() + 1; } f()", "InternalError: too much recursion",
       "InternalError"},
  };
  for (const auto& c : cases) {
    auto r = Eval(c.script);
    ASSERT_FALSE(r) << c.script;
    EXPECT_EQ(r.error().Text(), c.text) << c.script;
    // Points into the error held by r, so it is valid only while r lives.
    const ScriptError* detail = base::As<ScriptError>(r.error());
    ASSERT_NE(detail, nullptr) << c.script;
    EXPECT_EQ(detail->name, c.name) << c.script;
  }
}

// Both coordinates are worked out per row. With a start line of 10, "\n\n    foo" puts foo on the
// third line, so 10 + 2 = 12, and after four spaces, so column 5. An Error reports the place of
// its new expression (column 9 in the deep row), while a thrown string reports the throw statement
// (column 3). The syntax error must count columns from 1 just as runtime errors do.
TEST(ScriptErrors, CarryThePositionInTheSnippet) {
  struct Case {
    const char* script;
    unsigned start_line;
    const char* text;
    uint32_t line, column;
  } cases[] = {
      {"let a = 1;\n  foo;\n", 1, "ReferenceError: foo is not defined", 2, 3},
      {"foo", 1, "ReferenceError: foo is not defined", 1, 1},
      {"\n\n    foo", 10, "ReferenceError: foo is not defined", 12, 5},
      {"let x = 1;\nlet y = ;", 1, "SyntaxError: expected expression, got ';'", 2, 9},
      {"function f() {\n  throw new Error('deep');\n}\nf();", 1, "Error: deep", 2, 9},
      {"\n  throw 'plain'", 1, "plain", 2, 3},
  };
  for (const auto& c : cases) {
    auto r = Eval(c.script, {.filename = "design.js", .line = c.start_line});
    ASSERT_FALSE(r) << c.script;
    EXPECT_EQ(r.error().Text(), c.text) << c.script;
    const ScriptError* detail = base::As<ScriptError>(r.error());
    ASSERT_NE(detail, nullptr) << c.script;
    EXPECT_EQ(detail->line, c.line) << c.script;
    EXPECT_EQ(detail->column, c.column) << c.script;
    EXPECT_EQ(detail->file, "design.js") << c.script;
  }
}

TEST(ScriptErrors, KeepTheStack) {
  auto r = Eval("function inner() { throw new Error('x'); }\nfunction outer() { inner(); }\nouter();",
                {.filename = "s.js"});
  ASSERT_FALSE(r);
  const ScriptError* detail = base::As<ScriptError>(r.error());
  ASSERT_NE(detail, nullptr);
  // The pattern stops after the line number, leaving the exact column open.
  EXPECT_NE(detail->stack.find("inner@s.js:1:"), std::string::npos) << detail->stack;
  EXPECT_NE(detail->stack.find("outer@s.js:2:"), std::string::npos) << detail->stack;
  // The innermost frame comes first, so inner must appear before outer.
  EXPECT_LT(detail->stack.find("inner@"), detail->stack.find("outer@")) << detail->stack;
}

TEST(ScriptErrors, OutOfMemoryIsAnErrorAndTheThreadRecovers) {
  // Near its limit the engine collects over and over before it gives up, for a time that
  // grows with the heap; a small heap keeps that short.
  Pool pool({.threads = 1, .max_threads = 1, .max_heap_bytes = 8u << 20});
  // The pool has a single thread, so the second call has to run on the one whose heap was just
  // exhausted.
  auto eval = [&](const char* source) {
    return pool.Run([&](Realm& realm) { return realm.Evaluate(source); });
  };
  // The array keeps every object reachable, so collecting garbage cannot free them and the limit
  // is sure to be hit.
  auto r = eval("let a = []; while (true) a.push({n: a.length});");
  ASSERT_FALSE(r);
  // Unlike "InternalError: too much recursion", this text carries no name in front.
  EXPECT_EQ(r.error().Text(), "out of memory");
  auto after = eval("[1, 2, 3].map(x => x * 2)");
  ASSERT_TRUE(after) << after.error().Text();
  EXPECT_EQ(testing::Text(*after), "[2,4,6]");
}

}  // namespace
}  // namespace vantle::js
