/*
 * Turns error numbers into base::Error values that carry both a readable text and a SysError
 * detail. ErrnoText supplies the wording, PathError and LinkError build the errors, and Errno and
 * IsNotExist read the number back from the detail, never from the text.
 */
#include "fsx/oserror.h"

#include <cstring>

#include <fmt/format.h>

namespace vantle::fsx {

std::string ErrnoText(int code) {
  // strerrordesc_np is the untranslated text, whatever the locale, and thread-safe.
  const char* desc = code > 0 ? ::strerrordesc_np(code) : nullptr;
  // Zero and negative numbers end here too, so 0 reads "errno 0" and not as a success message.
  if (desc == nullptr) return fmt::format("errno {}", code);
  std::string text(desc);
  // "No such file" reads "no such file" inside a longer message; an acronym ("RPC ...") keeps
  // its capitals.
  if (text.size() >= 2 && text[0] >= 'A' && text[0] <= 'Z' && text[1] >= 'a' && text[1] <= 'z') {
    // "Is a directory" becomes "is a directory", while "RFS specific error" fails the test on its
    // second letter and stays.
    text[0] = static_cast<char>(text[0] - 'A' + 'a');
  }
  return text;
}

base::Error PathError(std::string_view op, std::string_view path, int code) {
  return base::Error::WithDetail(fmt::format("{} {}: {}", op, path, ErrnoText(code)),
                                 SysError{std::string(op), std::string(path), {}, code});
}

base::Error PathError(std::string_view op, std::string_view path, const base::Error& cause) {
  // The cause is also attached as a wrapped error, so base::Is still finds ErrClosed behind the
  // new text.
  return base::Error::WithDetail(fmt::format("{} {}: {}", op, path, cause.Text()),
                                 SysError{std::string(op), std::string(path), {}, 0}, {cause});
}

base::Error LinkError(std::string_view op, std::string_view from, std::string_view to, int code) {
  return base::Error::WithDetail(
      fmt::format("{} {} {}: {}", op, from, to, ErrnoText(code)),
      SysError{std::string(op), std::string(from), std::string(to), code});
}

int Errno(const base::Error& err) {
  const SysError* e = base::As<SysError>(err);
  // 0 also comes back for a SysError that was built from a cause and not from a number.
  return e != nullptr ? e->code : 0;
}

bool IsNotExist(const base::Error& err) { return Errno(err) == ENOENT; }

}  // namespace vantle::fsx
