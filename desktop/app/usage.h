// What `vantle --help` and `vantle --version` print. Both are answered by the launch itself,
// before it hands anything to a running instance or opens a window.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace vantle::desktop::app {

// The text to print and exit with, when the arguments (after the program's name) ask for help
// ("-h", "--help") or the version ("--version"); nothing otherwise. Words after "--" are names.
std::optional<std::string> InfoRequested(const std::vector<std::string>& args);

}  // namespace vantle::desktop::app
