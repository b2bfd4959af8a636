/*
 * Converts text between UTF-8 and the engine's strings; ToId builds its key through NewString, so
 * a property name with invalid bytes is repaired like other text.
 */
#include "platform/js/strings.h"

#include <js/CharacterEncoding.h>
#include <js/String.h>
#include <mozilla/Span.h>

#include "base/utf8.h"

namespace vantle::js::detail {

JSString* NewString(JSContext* cx, std::string_view utf8) {
  if (base::utf8::Valid(utf8)) {
    return JS_NewStringCopyUTF8N(cx, JS::UTF8Chars(utf8.data(), utf8.size()));
  }
  // The repaired copy is a local, which must live until the engine has copied its bytes.
  std::string fixed = base::utf8::ToValid(utf8);
  return JS_NewStringCopyUTF8N(cx, JS::UTF8Chars(fixed.data(), fixed.size()));
}

bool ToUtf8(JSContext* cx, JS::HandleString str, std::string* out) {
  JSLinearString* linear = JS_EnsureLinearString(cx, str);
  if (!linear) return false;
  // Nothing below allocates on the JS heap, so the linear string cannot move meanwhile.
  size_t size = JS::GetDeflatedUTF8StringLength(linear);
  out->resize(size);
  JS::DeflateStringToUTF8Buffer(linear, mozilla::Span<char>(out->data(), size));
  return true;
}

std::string Utf16ToUtf8(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); i++) {
    char32_t c = text[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      // Each half carries ten bits: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      i++;
    }
    base::utf8::Append(out, c);  // a lone surrogate is written as U+FFFD
  }
  return out;
}

bool ToId(JSContext* cx, std::string_view name, JS::MutableHandleId id) {
  // Rooted because making the key can allocate and so start a collection.
  JS::RootedString str(cx, NewString(cx, name));
  if (!str) return false;
  return JS_StringToId(cx, str, id);
}

}  // namespace vantle::js::detail
