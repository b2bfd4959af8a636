/*
 * Checks the statement scan and the confirmation that follows it in three ways: a table pins the
 * candidate ends and the confirmed end of short snippets, a stub that refuses everything counts
 * how many candidates get parsed, and random programs fed a byte at a time show that confirmed
 * ends don't split a statement. Tests that need the real parser pass a body to withParser, which
 * runs it on a realm of the shared pool and hands it the syntax check.
 */
#include "execute/script/statements.h"

#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/gofmt.h"
#include "base/strings.h"
#include "platform/js/pool.h"

namespace vantle::execute {
namespace {

// Built on the first call and kept until the process ends, so the tests share one interpreter
// thread.
js::Pool& syntaxPool() {
  static js::Pool pool(js::PoolOptions{.threads = 1, .max_threads = 1});
  return pool;
}

// Runs body with a syntax check backed by the interpreter's parser.
void withParser(const std::function<void(const syntaxCheck&)>& body) {
  auto done = syntaxPool().Run([&](js::Realm& realm) -> base::Status {
    // The check holds a reference to realm, so body must not keep a copy of it past this call.
    body([&realm](std::string_view code) { return parses(realm, code); });
    return base::Ok();
  });
  ASSERT_TRUE(done.has_value()) << done.error().Text();
}

struct BoundaryCase {
  const char* name;
  std::string src;
  size_t from;
  // The text from `from` up to each candidate end, and up to the confirmed end.
  std::vector<std::string> ends;
  // Empty when completeEnd returns `from`, meaning nothing is confirmed.
  std::string complete;
};

std::vector<std::string> endTexts(const std::string& src, size_t from) {
  std::vector<std::string> out;
  for (size_t e : statementEnds(src, from)) out.push_back(src.substr(from, e - from));
  return out;
}

TEST(StatementsTest, BoundaryCases) {
  // For the if head followed by b() and c(), the scan gives 7, after the head, and 13, after the
  // body; completeEnd tries 13 first, it parses, and 7 is not tried. Without c() nothing follows
  // the last line end, so 7 is the sole candidate and the parser refuses a head with no body. In
  // the unclosed string row the line feed ends the string but gives no candidate; the one end is
  // 13, after the last semicolon, and the parser refuses it.
  const std::vector<BoundaryCase> cases = {
      {"semicolons at depth 0", "a();b();c()", 0, {"a();", "a();b();"}, "a();b();"},
      {"start offset", "a();b();c();", 4, {"b();", "b();c();"}, "b();c();"},
      {"for head", "for (let i = 0; i < 3; i++) x(i);\n", 0,
       {"for (let i = 0; i < 3; i++) x(i);"}, "for (let i = 0; i < 3; i++) x(i);"},
      {"strings, template and comments", "f(\";\", ';', `;`) /* ; */ // ;\ng()", 0,
       {"f(\";\", ';', `;`) /* ; */ // ;\n"}, "f(\";\", ';', `;`) /* ; */ // ;\n"},
      {"braces", "if (a) { b(); c(); }\nd()", 0, {"if (a) { b(); c(); }\n"},
       "if (a) { b(); c(); }\n"},
      {"two lines, second started", "a()\nb(", 0, {"a()\n"}, "a()\n"},
      {"next word still being typed", "if (a) b()\nels", 0, {}, ""},
      {"next word complete", "x = a\ninstanceof B\nz(", 0, {"x = a\ninstanceof B\n"},
       "x = a\ninstanceof B\n"},
      {"last line end waits", "a()\n", 0, {}, ""},
      {"last line end and blanks wait", "a()\n  \n\t", 0, {}, ""},
      {"operator at line end", "x = 1 +\n2\ny()", 0, {"x = 1 +\n2\n"}, "x = 1 +\n2\n"},
      {"comma and dot lines", "f(a,\nb)\n.then()\nz()", 0, {"f(a,\nb)\n.then()\n"},
       "f(a,\nb)\n.then()\n"},
      {"next line opens a bracket", "a\n(b)\n[0]\nc(", 0, {"a\n(b)\n[0]\n"}, "a\n(b)\n[0]\n"},
      {"next line starts with a backquote", "t\n`x`\nc(", 0, {"t\n`x`\n"}, "t\n`x`\n"},
      {"else", "if (a) b()\nelse c()\nd()", 0, {"if (a) b()\nelse c()\n"},
       "if (a) b()\nelse c()\n"},
      {"catch and finally", "try { a() }\ncatch (e) {}\nfinally {}\nz()", 0,
       {"try { a() }\ncatch (e) {}\nfinally {}\n"}, "try { a() }\ncatch (e) {}\nfinally {}\n"},
      {"regex after typeof", "x = typeof /;/\ny()", 0, {"x = typeof /;/\n"},
       "x = typeof /;/\n"},
      {"regex after typeof on the next line", "x = typeof\n/;/\ny()", 0, {"x = typeof\n/;/\n"},
       "x = typeof\n/;/\n"},
      {"division after names", "n = a / 2; m = b / 3;", 0, {"n = a / 2;", "n = a / 2; m = b / 3;"},
       "n = a / 2; m = b / 3;"},
      {"division after a parenthesis", "n = (a) / 2; m = (b) / 3;", 0,
       {"n = (a) / 2;", "n = (a) / 2; m = (b) / 3;"}, "n = (a) / 2; m = (b) / 3;"},
      {"regex at the start", "/;/.test(s); t()", 0, {"/;/.test(s);"}, "/;/.test(s);"},
      {"regex after = with quotes", "r = /a;\"'/g; s();", 0, {"r = /a;\"'/g;", "r = /a;\"'/g; s();"},
       "r = /a;\"'/g; s();"},
      {"slash inside a class", "r = /[/;]/; s();", 0, {"r = /[/;]/;", "r = /[/;]/; s();"},
       "r = /[/;]/; s();"},
      {"unclosed block comment", "a();\n/* x; y;\nz();", 0, {"a();"}, "a();"},
      {"string ends at its line end", "s = 'abc\nt();", 0, {"s = 'abc\nt();"}, ""},
      {"template substitution", "t = `a;${ f({x: ';'}) }b;`; u();", 0,
       {"t = `a;${ f({x: ';'}) }b;`;", "t = `a;${ f({x: ';'}) }b;`; u();"},
       "t = `a;${ f({x: ';'}) }b;`; u();"},
      {"nested template", "t = `${ `;${1}` };`; u();", 0,
       {"t = `${ `;${1}` };`;", "t = `${ `;${1}` };`; u();"}, "t = `${ `;${1}` };`; u();"},
      {"braces inside a substitution", "t = `${ (() => { return 1; })() }`; u();", 0,
       {"t = `${ (() => { return 1; })() }`;", "t = `${ (() => { return 1; })() }`; u();"},
       "t = `${ (() => { return 1; })() }`; u();"},
      {"if head refused by the parse", "if (a)\n  b()\n", 0, {"if (a)\n"}, ""},
      {"if head, then a parsing end", "if (a)\n  b()\nc()", 0, {"if (a)\n", "if (a)\n  b()\n"},
       "if (a)\n  b()\n"},
      {"only comments after what ran", "a();\n// note\n/* more */\n", 4, {}, ""},
  };
  withParser([&](const syntaxCheck& check) {
    for (const BoundaryCase& c : cases) {
      SCOPED_TRACE(c.name);
      EXPECT_EQ(endTexts(c.src, c.from), c.ends);
      size_t end = completeEnd(c.src, c.from, check);
      EXPECT_EQ(c.src.substr(c.from, end - c.from), c.complete);
    }
  });
}

TEST(StatementsTest, ParsesRefusesBlankAndBrokenText) {
  struct Case {
    std::string code;
    bool want;
  };
  // Only white space is refused before the parser is asked, so a lone semicolon or a comment
  // passes. A return outside a function is a syntax error in a script.
  const std::vector<Case> cases = {
      {"", false},        {"  \n\t\r\n", false}, {";", true},          {"a(", false},
      {"let x = 1;", true}, {"return 1", false},   {"// only a note", true},
  };
  withParser([&](const syntaxCheck& check) {
    for (const Case& c : cases) EXPECT_EQ(check(c.code), c.want) << base::Quote(c.code);
  });
}

TEST(StatementsTest, ParsesOnlyTheLastFourCandidates) {
  // The complete prefix lies five candidates back: nothing is confirmed until a later end
  // parses.
  const std::string src = "if (a)\nb()\n;;;;;if (c)\nd";
  // The scan gives seven ends: 7 and 11 after the first two lines, then 12 to 16 after the
  // semicolons. The line end before d gives none, as d may still grow. The stub is asked about 16,
  // 15, 14 and 13, and then completeEnd gives up and returns 0.
  std::vector<size_t> ends = statementEnds(src, 0);
  ASSERT_GE(ends.size(), 5u);
  int parsed = 0;
  size_t end = completeEnd(src, 0, [&](std::string_view) {
    ++parsed;
    return false;
  });
  EXPECT_EQ(end, 0u);
  EXPECT_EQ(parsed, 4);
}

// Statements whose parts trip a lexical scan: operators and brackets across lines, else and
// catch lines, regex literals, templates and comments holding semicolons.
const std::vector<std::string>& statementPool() {
  // Entries are joined in random order and may repeat, so names are declared with var or function:
  // a second top-level let of one name would be a syntax error. No entry starts with a bracket or
  // a backquote, which would run on from the line before it.
  static const std::vector<std::string> pool = {
      "var a1 = 1;",
      "var b = [1, 2,\n  3]",
      "Insert(document, {type: \"frame\", name: \"x;y\"})",
      "x = a1\n  .toString()",
      "if (a1)\n  b = 2\nelse\n  b = 3",
      "for (let i = 0; i < 3; i++) { c += i; }",
      "s = `t ${ {a: 1}.a } ;`",
      "r = /a;[/]\"/g.test(\"x\")",
      "/* note ; */ d = 4",
      "// line ; note\ne = 5",
      "function f(x) {\n  return x /\n 2\n}",
      "z = 1 +\n 2",
      "w = (1,\n 2)",
      "try { q() } catch (e) { Print(e) }",
      "try {\n  q()\n}\ncatch (e) {}\nfinally { p = 1 }",
      "t = \"a\\\"b;\"",
      "u = typeof a1\n  === \"number\"",
      "v = `line\n${ `inner;${1}` }\n;`",
      ";;",
      "k = {a: 1,\n  b: [2]}",
      "while (false)\n  g()",
  };
  return pool;
}

// One to seven pool entries, repeats allowed, with a separator between them but none after the
// last, so a program may end on a statement the scan can't confirm yet.
std::string randomProgram(std::mt19937& rng) {
  static const std::vector<std::string> seps = {"\n", ";\n", "; ", "\n\n", ";"};
  const auto& pool = statementPool();
  std::uniform_int_distribution<size_t> pick(0, pool.size() - 1), sep(0, seps.size() - 1),
      count(1, 7);
  std::string out;
  size_t n = count(rng);
  for (size_t i = 0; i < n; ++i) {
    if (i > 0) out += seps[sep(rng)];
    out += pool[pick(rng)];
  }
  return out;
}

// Feeds each program byte by byte as a stream would, running from the last confirmed end:
// every confirmed stretch parses on its own, and what is left at the end parses too (or is
// blank), so an end never splits a statement.
TEST(StatementsTest, EveryConfirmedEndIsAParsingPrefix) {
  // A fixed seed gives the same programs on each run with one standard library.
  std::mt19937 rng(20261214);
  int total = 0;
  // A failed ASSERT leaves only this lambda, so the check on total still runs.
  withParser([&](const syntaxCheck& check) {
    for (int round = 0; round < 150; ++round) {
      const std::string program = randomProgram(rng);
      ASSERT_TRUE(check(program)) << program;
      size_t ran = 0;
      int runs = 0;
      for (size_t len = 1; len <= program.size(); ++len) {
        std::string_view fed(program.data(), len);
        // With var a1 = 1; on one line and z = 1 + 2 split after the plus, the first end is 11,
        // after the semicolon; the line end after the plus gives none, so the second statement is
        // left to the check on rest.
        size_t end = completeEnd(fed, ran, check);
        ASSERT_GE(end, ran);
        if (end == ran) continue;
        ASSERT_TRUE(check(fed.substr(ran, end - ran)))
            << "stretch " << base::Quote(fed.substr(ran, end - ran)) << " of " << program;
        ASSERT_TRUE(check(fed.substr(0, end))) << program;
        ran = end;
        ++runs;
      }
      std::string_view rest = std::string_view(program).substr(ran);
      // Catches an end placed too early: if (a1) b = 2 parses alone, but a rest starting with else
      // does not.
      EXPECT_TRUE(base::TrimSpace(rest).empty() || check(rest))
          << "rest " << base::Quote(rest) << " of " << program;
      total += runs;
    }
  });
  // Most programs confirm several stretches before their end; a scanner that never proposes an
  // end would pass the checks above vacuously.
  EXPECT_GT(total, 300);
}

}  // namespace
}  // namespace vantle::execute
