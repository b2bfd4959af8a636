/*
 * Formats numbers as locale-aware text and exposes that to scripts as Intl.NumberFormat and
 * Number.prototype.toLocaleString. installIntl defines a host function and passes it to the set-up
 * script, whose wrappers convert the arguments and call it. The host turns those arguments into
 * numberOptions and calls formatNumber, which settles the digit limits, rounds through roundDigits
 * and joins the digits with the marks from separators. A range problem travels back as an object
 * rather than a string, and the script throws it. The locale tables are constant; the run's state
 * is used only for warnings.
 */
#include "execute/number_format.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include <fmt/format.h>
#include <js/CallAndConstruct.h>
#include <js/ValueArray.h>

#include "base/gofmt.h"
#include "execute/runtime.h"
#include "platform/js/errors.h"
#include "platform/js/realm.h"

namespace vantle::execute {

namespace {

constexpr std::string_view kNoBreakSpace = "\u00A0";
constexpr std::string_view kNarrowNoBreakSpace = "\u202F";

// Views, so both marks must point at storage that outlives the table; the entries use string
// literals and the constants above.
struct regionMarks {
  std::string_view group;
  std::string_view decimal;
};

// Locales whose marks differ from their language's.
const std::map<std::string, regionMarks, std::less<>>& regions() {
  // Keys are lower case with a hyphen, the form separators builds before looking up. A match here
  // wins over the language sets below and also lifts the language's five-digit rule.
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
  // Matched against the language part alone, so "de-DE", which has no regional entry, lands here
  // and 1234.5 becomes "1.234,5".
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
  // Holds bare languages and one full locale: "pt-pt" matches by key, while plain "pt" still
  // groups four digits.
  static const nameSet set = {"es", "it", "pl", "hu", "bg", "lv", "et", "sl", "pt-pt"};
  return set;
}

// The set-up script: wraps the host formatter in the script-facing functions so that argument
// conversions follow ECMAScript (getters, valueOf and their exceptions behave as in the
// language) and a range problem surfaces as a real RangeError. It captures what it uses, so a
// snippet that later replaces RangeError or Object.defineProperty changes nothing here.
constexpr std::string_view kInstaller = R"js((function (host) {
  "use strict";
  const RangeErrorCtor = RangeError;
  const isArray = Array.isArray;
  const defineProperty = Object.defineProperty;
  const toObject = Object;
  function localeOf(locales) {
    if (locales === undefined || locales === null) return "";
    if (isArray(locales)) return locales.length === 0 ? "" : `${locales[0]}`;
    return `${locales}`;
  }
  function digits(v) {
    if (v === undefined) return -1;
    let n = +v;
    if (n !== n) n = 0;
    // Clamped first, so "| 0" truncates as Math.trunc would, without setting up Math in every
    // global only for this.
    n = n < 0 ? 0 : n > 20 ? 20 : n;
    return n | 0;
  }
  function format(locales, options, x) {
    const n = +x;
    const locale = localeOf(locales);
    let min = -1, max = -1, grouping = -1, style = null;
    if (options !== undefined && options !== null) {
      const o = toObject(options);
      min = digits(o.minimumFractionDigits);
      max = digits(o.maximumFractionDigits);
      const g = o.useGrouping;
      if (g !== undefined) grouping = g ? 1 : 0;
      const s = o.style;
      if (s !== undefined) style = `${s}`;
    }
    const out = host(locale, min, max, grouping, style, n);
    if (typeof out !== "string") throw new RangeErrorCtor(out.rangeError);
    return out;
  }
  function NumberFormat(locales, options) {
    const self = new.target ? this : {};
    self.format = function format(x) { return formatWith(locales, options, x); };
    return self;
  }
  const formatWith = format;
  const intl = {};
  intl.NumberFormat = NumberFormat;
  defineProperty(globalThis, "Intl",
                 {value: intl, writable: true, configurable: true, enumerable: false});
  defineProperty(Number.prototype, "toLocaleString", {
    value: function toLocaleString(locales, options) { return formatWith(locales, options, this); },
    writable: true, configurable: true, enumerable: false});
}))js";

// Turns the script's -1 for "not given", or a value that is no number, into an empty option. The
// cast relies on the script's digits(), which has already limited the value to 0..20.
std::optional<int> digitsArg(const json::Value& v) {
  if (!v.IsNumber() || v.AsNumber() < 0) return std::nullopt;
  return static_cast<int>(v.AsNumber());
}

}  // namespace

// Normalises the tag, then tries the full locale, the language and finally the English marks, so
// an unknown or empty locale still gets a usable answer.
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
    // Only the second subtag counts as the region: "de-CH-1996" gives "ch", but "zh-Hant-TW" gives
    // "hant".
    const size_t next = s.find('-', dash + 1);
    region = s.substr(dash + 1, next == std::string::npos ? std::string::npos : next - dash - 1);
  }
  // Without a region the key ends in a hyphen, as "de-", which matches no table entry and leaves
  // the choice to the language.
  const std::string key = lang + "-" + region;

  numberSeparators out;
  const auto regional = regions().find(key);
  const bool hasRegion = regional != regions().end();
  // "es" and "es-AR" need five digits before grouping, but "es-MX" has its own regional entry and
  // so does not take over the rule from "es".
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

// Returns the integer and fraction digits of x rounded half up, the fraction exactly digits long.
// x must be finite and not negative, because the carry loop expects nothing but decimal digits.
std::pair<std::string, std::string> roundDigits(int digits, double x) {
  // Far more fraction digits than asked, so the rounding decision below sees the double's own
  // decimal expansion rather than its shortest form (1.005 is stored a little below 1.005).
  const std::string fixed = fmt::format("{:.{}f}", x, digits + 25);
  const size_t dot = fixed.find('.');
  // The point is dropped so that a carry can run from the fraction into the integer part without a
  // special case.
  std::string kept = fixed.substr(0, dot) + fixed.substr(dot + 1, static_cast<size_t>(digits));
  const char next = fixed[dot + 1 + static_cast<size_t>(digits)];
  if (next >= '5') {
    // Nines turn to zero until a digit can take the carry. For 9.96 with one digit, "99" becomes
    // "00" and the carry left over makes it "100", which splits into "10" and "0".
    bool carry = true;
    for (size_t i = kept.size(); carry && i > 0; --i) {
      if (kept[i - 1] == '9') {
        kept[i - 1] = '0';
      } else {
        ++kept[i - 1];
        carry = false;
      }
    }
    if (carry) kept.insert(kept.begin(), '1');
  }
  // Counted from the end, since a carry may have made the integer part one digit longer.
  const size_t split = kept.size() - static_cast<size_t>(digits);
  return {kept.substr(0, split), kept.substr(split)};
}

std::string fractionRangeMessage(int maximum, int minimum) {
  return fmt::format("maximumFractionDigits {} is less than minimumFractionDigits {}", maximum,
                     minimum);
}

// Fails only when both limits are given and the maximum is below the minimum. st may be null, in
// which case an unsupported style passes without a warning.
base::Result<std::string> formatNumber(runtimeState* st, std::string_view locale,
                                       const numberOptions& options, double n) {
  // Keeps the limits non-negative, which roundDigits needs for its casts to size_t, and bounds the
  // padding.
  auto clamp = [](int v) { return std::clamp(v, 0, 20); };
  int minimum = 0;
  int maximum = 3;
  const auto& givenMin = options.minimumFractionDigits;
  const auto& givenMax = options.maximumFractionDigits;
  // A lone minimum lifts the default maximum when needed: 5 gives 5 to 5, while 1 gives 1 to 3. A
  // lone maximum may go down to 0 because the minimum stays 0.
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
  if (options.style && *options.style != "decimal" && st != nullptr) {
    std::string warning = fmt::format(
        "number style {} is not supported: it is formatted as a plain number; add the symbol "
        "yourself, as \"Rp \" + n.toLocaleString(\"id-ID\")",
        base::Quote(*options.style));
    // Compared by full text, so a loop formatting many numbers warns once for each distinct style.
    if (std::find(st->out.warnings.begin(), st->out.warnings.end(), warning) == st->out.warnings.end()) {
      st->warn(std::move(warning));
    }
  }

  // These have no digits to round or group, so they leave before roundDigits, though after the
  // range check and the style warning.
  if (std::isnan(n)) return std::string("NaN");
  if (std::isinf(n)) return std::string(n > 0 ? "∞" : "-∞");

  // Rounds to the maximum, strips trailing zeros, then pads back to the minimum: 1.5 with a
  // minimum of 2 goes from "500" to "5" to "50".
  auto [integer, fraction] = roundDigits(maximum, std::fabs(n));
  while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
  while (fraction.size() < static_cast<size_t>(minimum)) fraction.push_back('0');

  const numberSeparators marks = separators(locale.empty() ? "en" : locale);
  std::string out;
  // With minGrouping 2, 1234 stays whole and 12345 is grouped. A mark goes in wherever a multiple
  // of three digits remains, except at the very start.
  if (grouping && integer.size() >= static_cast<size_t>(marks.minGrouping + 3)) {
    for (size_t i = 0; i < integer.size(); ++i) {
      if (i > 0 && (integer.size() - i) % 3 == 0) out += marks.group;
      out += integer[i];
    }
  } else {
    out = integer;
  }
  if (!fraction.empty()) out += marks.decimal + fraction;
  // The sign comes from n and not from the rounded digits, so -0.0 and -0.0004 both give "-0".
  if (std::signbit(n)) out.insert(out.begin(), '-');
  return out;
}

// Must run before any script that uses Intl or expects the locale-aware toLocaleString in this
// realm. Engine failures are taken from the context and returned as the status.
base::Status installIntl(js::Realm& realm) {
  JSContext* cx = realm.Context();
  JSAutoRealm enter(cx, realm.Global());
  // The holder is never attached to the global, so scripts reach the host function only through
  // the wrappers that close over it.
  JS::RootedObject holder(cx, JS_NewPlainObject(cx));
  if (!holder) return base::Fail(js::TakeError(cx));
  // host(locale, min, max, grouping, style, n): min and max are -1 when not given, grouping -1
  // when not given, style null when not given; n is already a number.
  TRY(realm.DefineFunction(
      holder, "format",
      [](const js::CallInfo& call) -> base::Result<json::Value> {
        // Fetched on each call, as the lambda captures nothing; a failure here ends the call
        // before anything is formatted.
        runtimeState* st = TRY(boundState(call));
        numberOptions options;
        options.minimumFractionDigits = digitsArg(call.Arg(1));
        options.maximumFractionDigits = digitsArg(call.Arg(2));
        if (const json::Value& g = call.Arg(3); g.IsNumber() && g.AsNumber() >= 0) {
          options.useGrouping = g.AsNumber() != 0;
        }
        if (call.Arg(4).IsString()) options.style = call.Arg(4).AsString();
        // Read the number itself: NaN and the infinities have no JSON form.
        const JS::Value raw = call.Count() > 5 ? call.Raw()[5] : JS::UndefinedValue();
        const double n = raw.isNumber() ? raw.toNumber() : std::nan("");
        const std::string locale = call.Arg(0).IsString() ? call.Arg(0).AsString() : "";
        auto text = formatNumber(st, locale, options, n);
        if (text) return json::Value(*text);
        // Returned as a value instead of a failure: the script sees that it is no string and
        // throws its captured RangeError with this text.
        json::Value problem = json::Value::Object();
        problem.Set("rangeError", text.error().Text());
        return problem;
      },
      6));
  JS::RootedValue installer(cx);
  // Evaluating the script only yields the installer function; Intl and toLocaleString are defined
  // when it is called below with the host function.
  TRY(realm.EvaluateKept(kInstaller, {.filename = "intl"}, &installer));
  JS::RootedValue host(cx);
  if (!JS_GetProperty(cx, holder, "format", &host)) return base::Fail(js::TakeError(cx));
  JS::RootedValue ignored(cx);
  if (!JS::Call(cx, JS::UndefinedHandleValue, installer, JS::HandleValueArray(host), &ignored)) {
    return base::Fail(js::TakeError(cx));
  }
  return base::Ok();
}

}  // namespace vantle::execute
