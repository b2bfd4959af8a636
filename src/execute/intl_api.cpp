#include "execute/intl_api.h"

#include <cmath>
#include <optional>
#include <string>
#include <string_view>

#include <js/CallAndConstruct.h>
#include <js/ValueArray.h>

#include "execute/runtime.h"
#include "execute/script/number_format.h"
#include "platform/js/errors.h"
#include "platform/js/realm.h"

namespace vantle::execute {

namespace {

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

std::optional<int> digitsArg(const json::Value& v) {
  if (!v.IsNumber() || v.AsNumber() < 0) return std::nullopt;
  return static_cast<int>(v.AsNumber());
}

}  // namespace

base::Status installIntl(js::Realm& realm) {
  JSContext* cx = realm.Context();
  JSAutoRealm enter(cx, realm.Global());
  JS::RootedObject holder(cx, JS_NewPlainObject(cx));
  if (!holder) return base::Fail(js::TakeError(cx));
  // host(locale, min, max, grouping, style, n): min and max are -1 when not given, grouping -1
  // when not given, style null when not given; n is already a number.
  TRY(realm.DefineFunction(
      holder, "format",
      [](const js::CallInfo& call) -> base::Result<json::Value> {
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
        auto text = formatNumber(&st->out.warnings, locale, options, n);
        if (text) return json::Value(*text);
        json::Value problem = json::Value::Object();
        problem.Set("rangeError", text.error().Text());
        return problem;
      },
      6));
  JS::RootedValue installer(cx);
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
