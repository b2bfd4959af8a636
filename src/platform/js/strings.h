// Internal: moving text between UTF-8 std::string and JS strings (UTF-16 inside the engine).
#pragma once

#include <string>
#include <string_view>

#include <jsapi.h>

namespace vantle::js::detail {

// A new JS string from UTF-8; invalid bytes become U+FFFD. nullptr with an exception pending
// on failure.
JSString* NewString(JSContext* cx, std::string_view utf8);

// The UTF-8 form of str; lone surrogates become U+FFFD. False with an exception pending.
bool ToUtf8(JSContext* cx, JS::HandleString str, std::string* out);

// The UTF-8 form of UTF-16 text.
std::string Utf16ToUtf8(std::u16string_view text);

// A property key for a UTF-8 name. False with an exception pending.
bool ToId(JSContext* cx, std::string_view name, JS::MutableHandleId id);

}  // namespace vantle::js::detail
