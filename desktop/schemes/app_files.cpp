/*
 * Requests for the app scheme are answered here from the embedded file tree, and the window's
 * content policy and navigation rule are built here too. ServeAppFile checks the host, decodes the
 * path, checks its segments and only then reads the tree; each step that fails ends in the same
 * 404. The caller passes the policy in, and both kinds of answer carry it as a header.
 */
#include <fmt/format.h>

#include "base/percent.h"
#include "config/config.h"
#include "desktop/schemes/schemes.h"
#include "webui/content_type.h"

namespace vantle::desktop::schemes {

std::string ContentSecurityPolicy(std::string_view fonts_css_origin,
                                  std::string_view fonts_files_origin) {
  // 'self' alone is not enough for a custom scheme in every engine: the origin is named too.
  return fmt::format(
      "default-src 'self' {app}; "
      "img-src 'self' {app} data: blob: http://127.0.0.1:*; "
      "style-src 'self' {app} 'unsafe-inline' {css}; "
      "font-src 'self' {app} data: {files}; "
      "connect-src 'self' {app} {ipc} http://127.0.0.1:*",
      fmt::arg("app", kAppOrigin), fmt::arg("ipc", kIpcOrigin), fmt::arg("css", fonts_css_origin),
      fmt::arg("files", fonts_files_origin));
}

std::string ContentSecurityPolicy() {
  return ContentSecurityPolicy(config::kWebFontsOrigin, config::kWebFontsFilesOrigin);
}

namespace {

Answer notFound(std::string_view policy) {
  Answer a;
  a.status = 404;
  a.content_type = "text/plain; charset=utf-8";
  // body is a view, which is fine here because a string literal lives as long as the program.
  a.body = "not found\n";
  a.headers = {{"Content-Security-Policy", std::string(policy)}};
  return a;
}

}  // namespace

Answer ServeAppFile(const embed::Tree& files, std::string_view host, std::string_view path,
                    std::string_view policy) {
  if (host != kAppHost || !path.starts_with('/')) return notFound(policy);
  // Decoding comes before the segment check, so "%2e%2e" is judged as ".." and "%2F" as a
  // separator.
  auto decoded = base::PathUnescape(path.substr(1));
  if (!decoded) return notFound(policy);
  std::string name = *decoded;
  if (name.empty()) name = "index.html";
  // The tree holds clean relative paths only; anything else names no file.
  for (size_t pos = 0;;) {
    size_t slash = name.find('/', pos);
    std::string_view seg = std::string_view(name).substr(pos, slash == std::string::npos
                                                                   ? std::string::npos
                                                                   : slash - pos);
    // "/assets/../index.html" passes "assets" and stops at "..". "//index.html" loses one slash
    // and stops at an empty first segment, as does a trailing slash at the last one.
    if (seg.empty() || seg == "." || seg == "..") return notFound(policy);
    if (slash == std::string::npos) break;
    pos = slash + 1;
  }
  auto data = files.Read(name);
  if (!data) return notFound(policy);
  Answer a;
  a.content_type = webui::ContentType(name, *data);
  a.body = *data;
  a.headers = {{"Content-Security-Policy", std::string(policy)}};
  return a;
}

// The two about: addresses must match exactly, so "about:blank#x" is refused.
bool AllowedNavigation(std::string_view uri) {
  // The prefix ends with "/": "vantle-app://localhost.evil.example/" is another host.
  return uri.starts_with("vantle-app://localhost/") || uri == "about:blank" ||
         uri == "about:srcdoc";
}

}  // namespace vantle::desktop::schemes
