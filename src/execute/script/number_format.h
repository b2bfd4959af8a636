// Locale-aware number formatting for snippets, behind `Intl.NumberFormat` and
// `Number.prototype.toLocaleString` (intl_api.h).
//
// Snippets write prices and counts into text layers formatted for a country. The interpreter's
// own Intl would tie results to whatever ICU data the build carries, so every run gets a small,
// fixed formatter instead: decimal style only, the group separator, decimal mark and minimum
// grouping of the locale from a compact built-in table, and 0 to 3 fraction digits unless the
// options ask for others. Other styles (currency, percent, unit) are written as plain numbers
// and the run gets a warning telling the author to add the symbol.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace vantle::execute {

// How a locale writes numbers.
struct numberSeparators {
  std::string group;
  std::string decimal;
  int minGrouping = 1;  // grouping starts at minGrouping + 3 integer digits
};

// The separators of a locale tag ("de-CH", "pt_pt", "zh-Hant-TW", ...). Unknown and garbage
// tags give "," and "." with a minimum grouping of 1.
numberSeparators separators(std::string_view locale);

// The options a snippet passed, already converted by ECMAScript rules; unset: not given.
struct numberOptions {
  std::optional<int> minimumFractionDigits;  // clamped to 0..20
  std::optional<int> maximumFractionDigits;  // clamped to 0..20
  std::optional<bool> useGrouping;
  std::optional<std::string> style;
};

// The text of a number's absolute value rounded half away from zero to `digits` fraction
// digits, decided on the double's exact binary value: (integer digits, fraction digits).
std::pair<std::string, std::string> roundDigits(int digits, double x);

// The message of the RangeError raised when both fraction-digit counts are given and the
// maximum is the smaller.
std::string fractionRangeMessage(int maximum, int minimum);

// Formats n for the locale ("" means "en"). Fails with fractionRangeMessage when the maximum
// is below the minimum. An unsupported style adds its warning to warnings (once per distinct
// text) when warnings is given, and the number is written plainly.
base::Result<std::string> formatNumber(std::vector<std::string>* warnings, std::string_view locale,
                                       const numberOptions& options, double n);

}  // namespace vantle::execute
