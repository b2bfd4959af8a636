/*
 * Turns a "file:" URI into local path bytes with GLib's parser, and picks a short label for a
 * path. The two functions share no state, and both return strings of their own.
 */
#include "desktop/dialogs/file_location.h"

#include <glib.h>

#include <vector>

#include "desktop/project_files/file_names.h"

namespace vantle::desktop::dialogs {

base::Result<std::string> PathFromUri(std::string_view uri) {
  const std::string text(uri);
  GError* err = nullptr;
  gchar* host = nullptr;
  gchar* path = g_filename_from_uri(text.c_str(), &host, &err);
  if (path == nullptr) {
    base::Error e(err != nullptr ? err->message : "the location is not a file path");
    if (err != nullptr) g_error_free(err);
    return base::Fail(std::move(e));
  }
  std::string out(path);
  g_free(path);
  const bool remote = host != nullptr && g_ascii_strcasecmp(host, "localhost") != 0;
  g_free(host);
  if (remote) return base::Failf("{} is not on this computer", text);
  return out;
}

std::string DisplayName(std::string_view path) {
  // Components as the path names them: empty ones and "." do not count.
  std::string_view last;
  size_t start = 0;
  // The last pass may start at the very end, where the part is empty and changes nothing:
  // "/me/Exports/" gives "", "me", "Exports", "", so last stays "Exports".
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    std::string_view part = path.substr(start, end - start);
    if (!part.empty() && part != ".") last = part;
    start = end + 1;
  }
  if (last.empty() || last == "..") return project_files::LossyUtf8(path);
  return project_files::LossyUtf8(last);
}

}  // namespace vantle::desktop::dialogs
