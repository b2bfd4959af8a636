/*
 * Joins exported HTML bodies and, on request, wraps them in a whole document whose head may load a
 * script from an address kept behind a mutex.
 */
#include "execute/html/code_page.h"

#include <mutex>

#include "execute/paint/markup.h"

namespace vantle::execute {
namespace {

std::mutex scriptMu;

// Hands out a reference to the one shared string, so a caller must hold scriptMu for as long as it
// uses the result.
std::string& scriptURL() {
  static std::string url(defaultTailwindScriptURL);
  return url;
}

}  // namespace

void SetTailwindScriptURL(std::string url) {
  std::lock_guard lock(scriptMu);
  scriptURL() = url.empty() ? std::string(defaultTailwindScriptURL) : std::move(url);
}

std::string TailwindScriptURL() {
  std::lock_guard lock(scriptMu);
  return scriptURL();
}

std::string assembleHTML(std::string_view format, const std::vector<std::string>& bodies,
                         bool scaffold, std::string_view links) {
  std::string joined;
  for (std::size_t i = 0; i < bodies.size(); ++i) {
    if (i > 0) joined += '\n';
    joined += bodies[i];
  }
  if (!scaffold) return joined;
  std::string out =
      "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n";
  out += links;
  // Only this exact format name loads the script; the address is escaped because it lands inside a
  // quoted attribute.
  if (format == "html-tailwind") out += "<script src=\"" + esc(TailwindScriptURL()) + "\"></script>\n";
  out += "<style>*{box-sizing:border-box}body{margin:0}body>*{margin:0 auto}body>*+*{margin-top:40px}</style>\n";
  out += "</head>\n<body>\n";
  out += joined;
  out += "</body>\n</html>\n";
  return out;
}

}  // namespace vantle::execute
