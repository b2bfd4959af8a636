/*
 * Scans the launch arguments in order and returns the text for the first help or version word
 * found.
 */
#include "desktop/app/usage.h"

#include "desktop/app/facility_args.h"

namespace vantle::desktop::app {

std::optional<std::string> InfoRequested(const std::vector<std::string>& args) {
  for (const std::string& a : args) {
    // Later words are file names, so a document called "--help" can still be opened.
    if (a == "--") break;
    if (a == "-h" || a == "--help") {
      return "Usage: vantle [document.vnt ...]\n"
             "\n"
             "Opens the Vantle design workspace, with the documents named (.vnt files) in it.\n"
             "When Vantle is already open, the documents open in its window.\n"
             "\n"
             "Options:\n"
             "  -h, --help    show this help and exit\n"
             "  --version     show the version and exit\n";
    }
    // With "-h --version" the loop has already returned the help text.
    if (a == "--version") return "vantle " + std::string(AppVersion()) + "\n";
  }
  return std::nullopt;
}

}  // namespace vantle::desktop::app
