// The command line of vantle-daemon: picks the command from the first argument.
#pragma once

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace vantle::cmd {

// The build's version, published into buildinfo at start.
inline constexpr std::string_view kVersion = VANTLE_VERSION;

// The usage text, without its final newline.
std::string_view Usage();

// Runs the command named by args[0] (args excludes the program name) and returns the exit status.
int Main(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace vantle::cmd
