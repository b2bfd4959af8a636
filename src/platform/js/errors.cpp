/*
 * Turns the exception pending on a JSContext into a base::Error with a ScriptError detail and, in
 * the other direction, throws JS errors from C++ text. TakeError first tells a stopped run from a
 * real exception, then takes the exception with its stack and passes both to Describe, which
 * treats Error objects and other thrown values separately. Reading a thrown value can run script,
 * such as getters or toString, and that script can throw too. The reading helpers therefore clear
 * any such second exception and fall back to a simpler answer.
 */
#include "platform/js/errors.h"

#include <optional>
#include <string>
#include <utility>

#include <js/Conversions.h>
#include <js/ErrorReport.h>
#include <js/Exception.h>
#include <js/JSON.h>
#include <js/Object.h>
#include <js/SavedFrameAPI.h>
#include <js/Stack.h>
#include <js/Symbol.h>
#include <jsapi.h>

#include "base/utf8.h"
#include "platform/js/run_handle.h"
#include "platform/js/runtime.h"
#include "platform/js/strings.h"

namespace vantle::js {
namespace {

// Our own message table: one "{0}" message per error type, so the text is passed as an
// argument and never read as a format.
enum ErrorNumber : unsigned { kTypeError, kRangeError, kErrorNumberCount };
// Indexed by ErrorNumber, so the rows must stay in the order of the enum. The 1 is the number of
// arguments and has to match the single "{0}".
const JSErrorFormatString kFormats[kErrorNumberCount] = {
    {"VANTLE_TYPE_ERROR", "{0}", 1, JSEXN_TYPEERR},
    {"VANTLE_RANGE_ERROR", "{0}", 1, JSEXN_RANGEERR},
};
const JSErrorFormatString* Format(void*, unsigned number) {
  return number < kErrorNumberCount ? &kFormats[number] : nullptr;
}

bool ThrowNumbered(JSContext* cx, ErrorNumber number, std::string_view text) {
  // The UTF8 reporting call expects valid UTF-8, so bad bytes are replaced with U+FFFD first.
  std::string message = base::utf8::ToValid(text);
  JS_ReportErrorNumberUTF8(cx, Format, nullptr, number, message.c_str());
  return false;
}

// String(value) in UTF-8, or nothing when that throws.
std::optional<std::string> ToText(JSContext* cx, JS::HandleValue value) {
  JS::RootedString str(cx, JS::ToString(cx, value));
  std::string out;
  // Either step can fail with an exception pending. It is cleared so that later JSAPI calls do not
  // start with a stale one.
  if (!str || !detail::ToUtf8(cx, str, &out)) {
    JS_ClearPendingException(cx);
    return std::nullopt;
  }
  return out;
}

// obj[name] as text, or nothing when missing (undefined) or unreadable.
std::optional<std::string> TextProperty(JSContext* cx, JS::HandleObject obj, const char* name) {
  JS::RootedValue value(cx);
  if (!JS_GetProperty(cx, obj, name, &value)) {
    JS_ClearPendingException(cx);
    return std::nullopt;
  }
  // Only undefined counts as missing. An empty string is returned as it is, which lets a script
  // blank out an error's name.
  if (value.isUndefined()) return std::nullopt;
  return ToText(cx, value);
}

// Callback for JS_Stringify, which may deliver the text in pieces. A C++ exception must not unwind
// through the engine, so a failed append is reported as false instead.
bool AppendUtf16(const char16_t* buf, uint32_t len, void* data) {
  try {
    static_cast<std::u16string*>(data)->append(buf, len);
    return true;
  } catch (...) {
    return false;
  }
}

// The string form of a thrown value that is not an Error.
std::string ValueText(JSContext* cx, JS::HandleValue value) {
  if (value.isString()) {
    if (auto text = ToText(cx, value)) return *text;
  } else if (value.isSymbol()) {
    // ToString throws a TypeError for a symbol, so its description is read directly. Symbol()
    // without a description gives a null string and ends up as "Symbol()".
    JS::RootedSymbol symbol(cx, value.toSymbol());
    JS::RootedString description(cx, JS::GetSymbolDescription(symbol));
    std::string text;
    if (description && detail::ToUtf8(cx, description, &text)) return "Symbol(" + text + ")";
    JS_ClearPendingException(cx);
    return "Symbol()";
  } else if (value.isObject()) {
    // JS_Stringify takes a mutable handle and may replace the value, so it works on a copy and the
    // original stays available for the String(value) fallback.
    JS::RootedValue copy(cx, value);
    std::u16string json;
    if (JS_Stringify(cx, &copy, nullptr, JS::NullHandleValue, AppendUtf16, &json) &&
        !json.empty()) {
      return detail::Utf16ToUtf8(json);
    }
    // For a cyclic object, stringifying throws; that error is dropped here and the line below
    // gives "[object Object]".
    JS_ClearPendingException(cx);
  }
  if (auto text = ToText(cx, value)) return *text;
  // Reached when even the string conversion throws, as it does for a cyclic object without a
  // toString method.
  return "uncaught exception";
}

std::string StackText(JSContext* cx, JS::HandleObject stack) {
  if (!stack) return "";
  JS::RootedString str(cx);
  std::string out;
  if (!JS::BuildStackString(cx, nullptr, stack, &str) || !detail::ToUtf8(cx, str, &out)) {
    JS_ClearPendingException(cx);
    return "";
  }
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

// Position of the innermost frame of a captured stack.
void FramePosition(JSContext* cx, JS::HandleObject stack, ScriptError* info) {
  if (!stack) return;
  uint32_t line = 0, column = 0;
  JS::RootedString source(cx);
  // Without a line the position stays at 0, which means unknown. The column's result is not
  // checked, because column keeps its initial 0 if the call fails.
  if (JS::GetSavedFrameLine(cx, nullptr, stack, &line) != JS::SavedFrameResult::Ok) return;
  JS::GetSavedFrameColumn(cx, nullptr, stack, &column);
  if (JS::GetSavedFrameSource(cx, nullptr, stack, &source) == JS::SavedFrameResult::Ok && source) {
    if (!detail::ToUtf8(cx, source, &info->file)) JS_ClearPendingException(cx);
  }
  info->line = line;
  info->column = column;  // saved frames count columns from 1 already
}

// Fallback for an Error whose name is undefined or cannot be read; types not listed become plain
// "Error".
const char* ExceptionName(int16_t type) {
  switch (type) {
    case JSEXN_INTERNALERR: return "InternalError";
    case JSEXN_AGGREGATEERR: return "AggregateError";
    case JSEXN_EVALERR: return "EvalError";
    case JSEXN_RANGEERR: return "RangeError";
    case JSEXN_REFERENCEERR: return "ReferenceError";
    case JSEXN_SYNTAXERR: return "SyntaxError";
    case JSEXN_TYPEERR: return "TypeError";
    case JSEXN_URIERR: return "URIError";
    default: return "Error";
  }
}

// Goes by the builtin class, not by properties: an instance of an Error subclass qualifies, while
// a thrown {name: 'X', message: 'y'} does not and is shown as JSON.
bool IsErrorObject(JSContext* cx, JS::HandleObject obj) {
  ::js::ESClass cls;
  if (!JS::GetBuiltinClass(cx, obj, &cls)) {
    JS_ClearPendingException(cx);
    return false;
  }
  return cls == ::js::ESClass::Error;
}

base::Error Describe(JSContext* cx, JS::HandleValue exception, JS::HandleObject stack) {
  ScriptError info;
  JS::RootedObject obj(cx, exception.isObject() ? &exception.toObject() : nullptr);
  if (!obj || !IsErrorObject(cx, obj)) {
    info.message = ValueText(cx, exception);
    // A value that is not an Error records no position of its own, so the stack captured with the
    // exception is the only source.
    FramePosition(cx, stack, &info);
    info.stack = StackText(cx, stack);
    // Copied so that info can be moved away whole in the same call.
    std::string text = info.message;
    return base::Error::WithDetail(std::move(text), std::move(info));
  }

  // Can be null, so each use below checks it. The report belongs to the error object, which obj
  // keeps alive.
  JSErrorReport* report = JS_ErrorFromException(cx, obj);
  // Read name and message from the object, as Error.prototype.toString does, so subclasses
  // that set their own name and changed messages show; the report is the fallback.
  auto name = TextProperty(cx, obj, "name");
  auto message = TextProperty(cx, obj, "message");
  info.name = name ? *name : report ? ExceptionName(report->exnType) : "Error";
  // For new Error() this is the empty string inherited from Error.prototype, not a missing
  // message, so the report is not consulted.
  if (message) {
    info.message = *message;
  } else if (report && report->message()) {
    info.message = report->message().c_str();
  }
  if (report) {
    // This is where the Error was created, which can differ from where it was thrown.
    info.line = report->lineno;
    // Compile errors (the ones that quote their source line) count columns from 0; errors
    // raised while running count from 1.
    info.column = report->column + (report->linebuf() ? 1 : 0);
    if (report->filename) info.file = report->filename;
  }
  JS::RootedObject own_stack(cx, JS::ExceptionStackOrNull(obj));
  info.stack = StackText(cx, own_stack ? own_stack : stack);
  // With no report, the position comes from the same stack that info.stack was built from, so the
  // two agree.
  if (!report) FramePosition(cx, own_stack ? own_stack : stack, &info);

  // An empty part takes the ": " with it: name "Error" with no message gives "Error", and message
  // "m" with an empty name gives "m".
  std::string text = info.name.empty()      ? info.message
                     : info.message.empty() ? info.name
                                            : info.name + ": " + info.message;
  return base::Error::WithDetail(std::move(text), std::move(info));
}

}  // namespace

base::Error TakeError(JSContext* cx) {
  if (!JS_IsExceptionPending(cx)) {
    detail::Runtime* rt = detail::Runtime::Of(cx);
    // A stopped runtime and an interrupted current run both count as a requested stop. Either rt
    // or its run may be null, hence the checks.
    if (rt && (rt->stopped() || (rt->run() && rt->run()->Interrupted()))) return ErrInterrupted;
    return base::Error("script terminated");
  }
  JS::ExceptionStack exception(cx);
  // Takes the exception off cx before it is described, since Describe calls back into the engine
  // and may run script.
  if (!JS::StealPendingExceptionStack(cx, &exception)) {
    JS_ClearPendingException(cx);
    return base::Error("script failed with an unreadable exception");
  }
  try {
    return Describe(cx, exception.exception(), exception.stack());
  } catch (const std::bad_alloc&) {
    // The allocation failure may have struck while a helper had a JS exception pending, so cx is
    // cleared here too.
    JS_ClearPendingException(cx);
    return base::Error("out of memory");
  }
}

bool ThrowError(JSContext* cx, std::string_view text) {
  std::string message = base::utf8::ToValid(text);
  // The text is an argument to "%s", so percent signs in it are kept literally.
  JS_ReportErrorUTF8(cx, "%s", message.c_str());
  return false;
}

bool ThrowTypeError(JSContext* cx, std::string_view text) {
  return ThrowNumbered(cx, kTypeError, text);
}

bool ThrowRangeError(JSContext* cx, std::string_view text) {
  return ThrowNumbered(cx, kRangeError, text);
}

}  // namespace vantle::js
