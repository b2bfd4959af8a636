/*
 * Checks that compiling alone reports a syntax error with its message, file, line and column, and
 * that it neither runs the source nor notices what the realm already declares. Both tests run
 * their work on a realm from the shared pool.
 */
#include <gtest/gtest.h>

#include "platform/js/errors.h"
#include "platform/js/pool_testing.h"
#include "platform/js/realm.h"

namespace vantle::js {
namespace {

using testing::Outcome;
using testing::SharedPool;

TEST(CheckSyntax, ReportsSyntaxErrorsWithTheirPosition) {
  struct Case {
    const char* source;
    unsigned start_line;
    const char* error;  // empty when the source is valid
    // Both count from 1: in `let y = ;` the semicolon is the ninth character, so the column is 9.
    uint32_t line = 0, column = 0;
  } cases[] = {
      {"let a = 1;\nfunction f() { return a; }\nf()", 1, ""},
      {"", 1, ""},
      {"Insert({type: 'frame'})\n  .x", 1, ""},
      {"undefinedName + 1", 1, ""},  // names are resolved only when run
      {"if (a) {", 1, "SyntaxError: missing } in compound statement", 1, 9},
      {"let x = 1;\nlet y = ;", 1, "SyntaxError: expected expression, got ';'", 2, 9},
      {"\n  return 1", 5, "SyntaxError: return not in function", 6, 3},
      {"let a; let a;", 1, "SyntaxError: redeclaration of let a", 1, 12},
      {"await f()", 1,
       "SyntaxError: await is only valid in async functions, async generators and modules", 1,
       1},
  };
  for (const auto& c : cases) {
    auto r = SharedPool().Run([&](Realm& realm) {
      return realm.CheckSyntax(c.source, {.filename = "check.js", .line = c.start_line});
    });
    if (*c.error == '\0') {
      EXPECT_TRUE(r) << c.source << ": " << r.error().Text();
      continue;
    }
    ASSERT_FALSE(r) << c.source;
    EXPECT_EQ(r.error().Text(), c.error) << c.source;
    // The position is read from ScriptError, so the general error has to be one before the fields
    // below can be compared.
    const ScriptError* detail = base::As<ScriptError>(r.error());
    ASSERT_NE(detail, nullptr) << c.source;
    EXPECT_EQ(detail->name, "SyntaxError") << c.source;
    EXPECT_EQ(detail->file, "check.js") << c.source;
    EXPECT_EQ(detail->line, c.line) << c.source;
    EXPECT_EQ(detail->column, c.column) << c.source;
  }
}

TEST(CheckSyntax, RunsNothingAndIgnoresTheGlobalsState) {
  auto r = SharedPool().Run([&](Realm& realm) -> base::Result<json::Value> {
    TRY(realm.Evaluate("let taken = 1;"));
    // Running this would fail (taken is already declared) and have effects; checking it
    // neither fails nor runs it.
    TRY(realm.CheckSyntax("globalThis.ran = true; var declared = 1; let taken = 2;"));
    // typeof yields "undefined" for an undeclared name instead of throwing, so one script can read
    // all three.
    return realm.Evaluate("[typeof ran, typeof declared, taken]");
  });
  EXPECT_EQ(Outcome(r), R"(["undefined","undefined",1])");
}

}  // namespace
}  // namespace vantle::js
