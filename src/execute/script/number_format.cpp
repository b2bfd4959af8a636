/*
 * Formats a double as locale-style text without using the system's locale data. formatNumber
 * settles the fraction limits, has roundDigits turn the magnitude into digit strings, then joins
 * them with the marks that separators picks from the tables here. The sign is left out until the
 * end, so rounding and grouping deal with digits alone. Unsupported styles only produce a warning,
 * while contradictory fraction limits are an error.
 */
#include "execute/script/number_format.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <vector>

#include <fmt/format.h>

#include "base/gofmt.h"

namespace vantle::execute {

namespace {

// Both spaces take several bytes in UTF-8, so marks are handled as strings, not single chars.
constexpr std::string_view kNoBreakSpace = "\u00A0";
constexpr std::string_view kNarrowNoBreakSpace = "\u202F";

struct regionMarks {
  std::string_view group;
  std::string_view decimal;
};

// Locales whose marks differ from their language's.
const std::map<std::string, regionMarks, std::less<>>& regions() {
  // Keys must be lower case and joined by "-", the form separators builds before looking them up.
  static const std::map<std::string, regionMarks, std::less<>> table = {
      {"de-ch", {"'", "."}},
      {"de-li", {"'", "."}},
      {"de-at", {kNoBreakSpace, ","}},
      {"pt-pt", {kNoBreakSpace, ","}},
      {"es-mx", {",", "."}},
      {"es-us", {",", "."}},
      {"es-419", {",", "."}},
  };
  return table;
}

using nameSet = std::set<std::string, std::less<>>;

// Languages grouping with "." and marking decimals with ",".
const nameSet& dotGrouped() {
  static const nameSet set = {"id", "de", "es", "it", "nl", "pt", "tr", "da",
                              "el", "ro", "vi", "hr", "sl", "sr", "is"};
  return set;
}

// Languages grouping with a no-break space and marking decimals with ",".
const nameSet& spaceGrouped() {
  static const nameSet set = {"ru", "uk", "pl", "cs", "sk", "fi", "sv", "nb",
                              "no", "nn", "hu", "bg", "lt", "lv", "et"};
  return set;
}

// Languages and locales that leave four-digit numbers ungrouped.
const nameSet& fiveDigits() {
  // Language entries yield to an entry in regions: "es-mx" groups four digits although "es" is
  // listed. A full locale such as "pt-pt" applies by itself.
  static const nameSet set = {"es", "it", "pl", "hu", "bg", "lv", "et", "sl", "pt-pt"};
  return set;
}

}  // namespace

// Case and "_" don't matter: "de_CH" becomes "de-ch" and finds its own marks, while "de-BE" has no
// regional entry and falls back to those of "de". An unknown language gets "," for groups and "."
// for decimals.
numberSeparators separators(std::string_view locale) {
  std::string s(locale);
  for (char& c : s) {
    if (c == '_') c = '-';
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  const size_t dash = s.find('-');
  const std::string lang = s.substr(0, dash);
  std::string region;
  if (dash != std::string::npos) {
    const size_t next = s.find('-', dash + 1);
    region = s.substr(dash + 1, next == std::string::npos ? std::string::npos : next - dash - 1);
  }
  // Without a region the key ends in a dash, as in "de-", which matches no table entry.
  const std::string key = lang + "-" + region;

  numberSeparators out;
  const auto regional = regions().find(key);
  const bool hasRegion = regional != regions().end();
  if (fiveDigits().contains(key) || (fiveDigits().contains(lang) && !hasRegion)) {
    out.minGrouping = 2;
  }
  if (hasRegion) {
    out.group = regional->second.group;
    out.decimal = regional->second.decimal;
  } else if (lang == "fr") {
    out.group = kNarrowNoBreakSpace;
    out.decimal = ",";
  } else if (dotGrouped().contains(lang)) {
    out.group = ".";
    out.decimal = ",";
  } else if (spaceGrouped().contains(lang)) {
    out.group = kNoBreakSpace;
    out.decimal = ",";
  } else {
    out.group = ",";
    out.decimal = ".";
  }
  return out;
}

// Rounds to the given number of fraction digits and returns the integer and fraction digits
// separately. x must be finite and not negative, since the text is treated as digits around one
// dot. A next digit of 5 or more rounds up: 9.996 at two digits keeps "999", carries to "1000" and
// splits into "10" and "00".
std::pair<std::string, std::string> roundDigits(int digits, double x) {
  // Far more fraction digits than asked, so the rounding decision below sees the double's own
  // decimal expansion rather than its shortest form (1.005 is stored a little below 1.005).
  const std::string fixed = fmt::format("{:.{}f}", x, digits + 25);
  const size_t dot = fixed.find('.');
  std::string kept = fixed.substr(0, dot) + fixed.substr(dot + 1, static_cast<size_t>(digits));
  // The extra 25 digits guarantee a dot and a digit here even when digits is 0.
  const char next = fixed[dot + 1 + static_cast<size_t>(digits)];
  if (next >= '5') {
    bool carry = true;
    for (size_t i = kept.size(); carry && i > 0; --i) {
      if (kept[i - 1] == '9') {
        kept[i - 1] = '0';
      } else {
        ++kept[i - 1];
        carry = false;
      }
    }
    // A carry that is still set means every kept digit was 9, so the number grows by one place.
    if (carry) kept.insert(kept.begin(), '1');
  }
  // Counting from the right keeps the fraction's length correct after the integer part has grown.
  const size_t split = kept.size() - static_cast<size_t>(digits);
  return {kept.substr(0, split), kept.substr(split)};
}

std::string fractionRangeMessage(int maximum, int minimum) {
  return fmt::format("maximumFractionDigits {} is less than minimumFractionDigits {}", maximum,
                     minimum);
}

base::Result<std::string> formatNumber(std::vector<std::string>* warnings, std::string_view locale,
                                       const numberOptions& options, double n) {
  auto clamp = [](int v) { return std::clamp(v, 0, 20); };
  int minimum = 0;
  int maximum = 3;
  const auto& givenMin = options.minimumFractionDigits;
  const auto& givenMax = options.maximumFractionDigits;
  // A minimum given alone raises the maximum when needed: 5 gives 5 to 5, while 2 gives 2 to 3. A
  // maximum given alone leaves the minimum at 0.
  if (givenMin && !givenMax) {
    minimum = clamp(*givenMin);
    maximum = std::max(minimum, 3);
  } else if (givenMax && !givenMin) {
    maximum = clamp(*givenMax);
  } else if (givenMin && givenMax) {
    minimum = clamp(*givenMin);
    maximum = clamp(*givenMax);
    if (maximum < minimum) return base::Fail(fractionRangeMessage(maximum, minimum));
  }
  const bool grouping = options.useGrouping.value_or(true);
  if (options.style && *options.style != "decimal" && warnings != nullptr) {
    std::string warning = fmt::format(
        "number style {} is not supported: it is formatted as a plain number; add the symbol "
        "yourself, as \"Rp \" + n.toLocaleString(\"id-ID\")",
        base::Quote(*options.style));
    // Repeated calls with the same style add the sentence to the list only once.
    if (std::find(warnings->begin(), warnings->end(), warning) == warnings->end()) {
      warnings->push_back(std::move(warning));
    }
  }

  // These returns must precede roundDigits, which can't split text without digits and a dot.
  // Coming after the checks above, they still let bad limits fail and styles warn.
  if (std::isnan(n)) return std::string("NaN");
  if (std::isinf(n)) return std::string(n > 0 ? "∞" : "-∞");

  // Rounding goes to the maximum first, then zeros are trimmed and refilled to the minimum: 2.5
  // with limits 2 and 3 goes from "500" to "5" to "50".
  auto [integer, fraction] = roundDigits(maximum, std::fabs(n));
  while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
  while (fraction.size() < static_cast<size_t>(minimum)) fraction.push_back('0');

  const numberSeparators marks = separators(locale.empty() ? "en" : locale);
  std::string out;
  // With minGrouping 2 at least five integer digits are needed: "1234" stays whole, "12345" is
  // grouped.
  if (grouping && integer.size() >= static_cast<size_t>(marks.minGrouping + 3)) {
    for (size_t i = 0; i < integer.size(); ++i) {
      // A mark goes in wherever a multiple of three digits remains, so "1234567" is split before
      // "2" and before "5".
      if (i > 0 && (integer.size() - i) % 3 == 0) out += marks.group;
      out += integer[i];
    }
  } else {
    out = integer;
  }
  if (!fraction.empty()) out += marks.decimal + fraction;
  // The sign bit, unlike n < 0, also covers negative zero. It is read from the unrounded value, so
  // -0.0001 at three digits gives "-0".
  if (std::signbit(n)) out.insert(out.begin(), '-');
  return out;
}

}  // namespace vantle::execute
