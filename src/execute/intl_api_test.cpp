/*
 * Runs small snippets through the document runner and compares what they log, or the run's result,
 * with the number formatting expected of Intl and toLocaleString. The fixture turns a list of
 * expressions into a single snippet and hands back one string per expression. Tests that look at
 * errors, warnings or state between runs open a document themselves, and some run it twice to see
 * what carries over.
 */
#include "execute/intl_api.h"

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "execute/edit_testing.h"

namespace vantle::execute {
namespace {

using edittest::DocRun;

struct NumberRun : DocRun {
  NumberRun() : DocRun({edittest::logFunction()}) {}

  // Runs each expression in one snippet and returns what each gave, as text.
  std::vector<std::string> eval(const std::vector<std::string>& exprs) {
    auto d = open("[]");
    std::string snippet;
    // Each entry must be an expression, since it becomes the argument of String(), which also lets
    // non-string results be logged. All of them share one snippet, so an uncaught throw in one
    // leaves the later ones unlogged.
    for (const std::string& e : exprs) snippet += "TestLog(String(" + e + "));\n";
    return logs(*d, snippet);
  }
};

struct formatCase {
  std::string expr;
  std::string want;
};

// Some rows differ by one detail. Spanish and European Portuguese group only from five integer
// digits: 1234,5 but 12.345,5. Digit options are truncated and clamped: 2.7 acts as 2, -0.5 as 0,
// 50 and Infinity as 20. A minimum of 5 lifts the default maximum of 3. The tie 0.125 rounds away
// from zero to 0.13, while 1.005 is stored slightly below its decimal form, so it gives 1.
TEST_F(NumberRun, FormatsLikeTheLocaleTable) {
  const std::vector<formatCase> cases = {
      {"(1234.5).toLocaleString()", "1,234.5"},
      {"(1234.5).toLocaleString('de-DE')", "1.234,5"},
      {"(1234.5).toLocaleString('de_de')", "1.234,5"},
      {"(1234.5).toLocaleString('es-ES')", "1234,5"},
      {"(12345.5).toLocaleString('es-ES')", "12.345,5"},
      {"(1234.5).toLocaleString('es-MX')", "1,234.5"},
      {"(1234.5).toLocaleString('pt-BR')", "1.234,5"},
      {"(1234.5).toLocaleString('pt-PT')", "1234,5"},
      {"(12345.5).toLocaleString('pt-PT')", "12\u00A0345,5"},
      {"(1234.5).toLocaleString('fr-FR')", "1\u202F234,5"},
      {"(1234.5).toLocaleString('de-CH')", "1'234.5"},
      {"(1234.5).toLocaleString('ru')", "1\u00A0234,5"},
      {"(1234.5).toLocaleString('zh-Hant-TW')", "1,234.5"},
      {"(1234.5).toLocaleString('%%garbage')", "1,234.5"},
      {"(1234567.891).toLocaleString('en', {useGrouping: false})", "1234567.891"},
      {"(1234567.891).toLocaleString('en', {useGrouping: ''})", "1234567.891"},
      {"(1.23456).toLocaleString('en')", "1.235"},
      {"(1.5).toLocaleString('en', {minimumFractionDigits: 2})", "1.50"},
      {"(1).toLocaleString('en', {minimumFractionDigits: 2.7})", "1.00"},
      {"(2).toLocaleString('en', {minimumFractionDigits: 5})", "2.00000"},
      {"(0.125).toLocaleString('en', {maximumFractionDigits: 2})", "0.13"},
      {"(1.005).toLocaleString('en', {maximumFractionDigits: 2})", "1"},
      {"(999.9996).toLocaleString('en')", "1,000"},
      {"(-0).toLocaleString()", "-0"},
      {"(-0.0001).toLocaleString()", "-0"},
      {"(-1234.5).toLocaleString('de-DE')", "-1.234,5"},
      {"NaN.toLocaleString()", "NaN"},
      {"Infinity.toLocaleString()", "∞"},
      {"(-Infinity).toLocaleString()", "-∞"},
      {"(1e21).toLocaleString('en')", "1,000,000,000,000,000,000,000"},
      {"(0.1).toLocaleString('en', {maximumFractionDigits: 50})", "0.10000000000000000555"},
      {"(0.1).toLocaleString('en', {maximumFractionDigits: Infinity})", "0.10000000000000000555"},
      {"(1.25).toLocaleString('en', {maximumFractionDigits: 1.9})", "1.3"},
      {"(1.25).toLocaleString('en', {maximumFractionDigits: -0.5})", "1"},
      {"(1.25).toLocaleString('en', {maximumFractionDigits: -Infinity})", "1"},
      {"(1.25).toLocaleString('en', {minimumFractionDigits: 'x'})", "1.25"},
      {"(0.5).toLocaleString('en', {style: 'percent'})", "0.5"},
      {"(1234.5).toLocaleString(['de-DE', 'en-US'])", "1.234,5"},
      {"(1234.5).toLocaleString([])", "1,234.5"},
      {"new Intl.NumberFormat('de-DE').format(1234.5)", "1.234,5"},
      {"new Intl.NumberFormat('en', {maximumFractionDigits: 0}).format('41.6')", "42"},
      {"new Intl.NumberFormat().format()", "NaN"},
  };
  std::vector<std::string> exprs;
  for (const formatCase& c : cases) exprs.push_back(c.expr);
  std::vector<std::string> got = eval(exprs);
  // Results are matched to cases by position, so the loop below would read past the end of got if
  // the snippet had stopped early.
  ASSERT_EQ(got.size(), cases.size());
  for (size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(got[i], cases[i].want) << cases[i].expr;
}

// The formatter has to hold the options object itself, not digits taken from it when constructed:
// 1.26 gives 1.3 with a maximum of 1, then 1.26 once the same object says 2. The arrow function is
// called in place because eval accepts only expressions.
TEST_F(NumberRun, OptionsAreReadAgainAtEveryCall) {
  EXPECT_EQ(eval({"(() => { const o = {maximumFractionDigits: 1};"
                  " const f = new Intl.NumberFormat('en', o); const a = f.format(1.26);"
                  " o.maximumFractionDigits = 2; return a + ' ' + f.format(1.26); })()"}),
            std::vector<std::string>{"1.3 1.26"});
}

// Checked from both sides: caught in the snippet, the error must be an instance of the realm's own
// RangeError; left uncaught, it must fail the run.
TEST_F(NumberRun, MaximumBelowMinimumIsARangeError) {
  auto d = open("[]");
  EXPECT_EQ(logs(*d,
                 "try { new Intl.NumberFormat('en', {minimumFractionDigits: 2, "
                 "maximumFractionDigits: 1}).format(1) } catch (e) {"
                 " TestLog((e instanceof RangeError) + ' ' + e.message) }"),
            std::vector<std::string>{
                "true maximumFractionDigits 1 is less than minimumFractionDigits 2"});
  RunResult r = run(*d, "(1).toLocaleString('en', {minimumFractionDigits: 3, maximumFractionDigits: 0})");
  EXPECT_FALSE(r.success);
  // Searches for the text instead of comparing the whole error, so anything the runner puts around
  // it is allowed.
  EXPECT_NE(r.error.find("RangeError: maximumFractionDigits 0 is less than minimumFractionDigits 3"),
            std::string::npos)
      << r.error;
}

// Both entry points share one record of warned styles: the two currency calls give one warning,
// percent gives a second and decimal none, hence the total of 2.
TEST_F(NumberRun, UnsupportedStyleWarnsOncePerRunAndStyle) {
  auto d = open("[]");
  RunResult r = run(*d,
                 "(5).toLocaleString('en', {style: 'currency', currency: 'EUR'});"
                 "new Intl.NumberFormat('en', {style: 'currency'}).format(6);"
                 "(7).toLocaleString('en', {style: 'percent'});"
                 "(8).toLocaleString('en', {style: 'decimal'});");
  ASSERT_TRUE(r.success) << r.error;
  const std::string currency =
      "number style \"currency\" is not supported: it is formatted as a plain number; add the "
      "symbol yourself, as \"Rp \" + n.toLocaleString(\"id-ID\")";
  EXPECT_EQ(std::count(r.warnings.begin(), r.warnings.end(), currency), 1);
  EXPECT_EQ(std::count_if(r.warnings.begin(), r.warnings.end(),
                          [](const std::string& w) { return w.starts_with("number style"); }),
            2);
  // A new run warns again.
  RunResult again = run(*d, "(5).toLocaleString('en', {style: 'currency'})");
  EXPECT_EQ(std::count(again.warnings.begin(), again.warnings.end(), currency), 1);
}

// The first run damages both installed objects on purpose; the second, on the same document, shows
// that the damage did not last while an ordinary global did.
TEST_F(NumberRun, IsNeverKeptAndComesBackFreshEveryRun) {
  auto d = open("[]");
  // The expected vector is in parentheses because braces do not shield its comma from the macro's
  // argument splitting.
  EXPECT_EQ(logs(*d,
                 "var kept = 1;"
                 "TestLog(String(Object.getOwnPropertyDescriptor(globalThis, 'Intl').enumerable));"
                 "TestLog(String(Object.keys(globalThis).includes('Intl')));"
                 "Number.prototype.toLocaleString = function () { return 'replaced' };"
                 "Intl.NumberFormat = null;"),
            (std::vector<std::string>{"false", "false"}));
  // Finding kept shows that globals are stored at all, which gives the two null results their
  // meaning.
  json::Value globals = d->Globals();
  EXPECT_NE(globals.Find("kept"), nullptr);
  EXPECT_EQ(globals.Find("Intl"), nullptr);
  EXPECT_EQ(globals.Find("toLocaleString"), nullptr);
  EXPECT_EQ(logs(*d, "TestLog(kept + ' ' + (1234.5).toLocaleString('de-CH') + ' ' +"
                     " new Intl.NumberFormat('fr').format(0.5))"),
            std::vector<std::string>{"1 1'234.5 0,5"});
}

}  // namespace
}  // namespace vantle::execute
