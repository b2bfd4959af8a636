/*
 * Picks a command from the first word and hands the words after it to that command, whose return
 * value becomes the exit status. Help and version are answered here with status 0, and an unknown
 * word gives 2.
 */
#include "commands.h"

#include "base/gofmt.h"
#include "base/log.h"
#include "mcp.h"
#include "serve.h"
#include "skills.h"

namespace vantle::cmd {

std::string_view Usage() {
  return "vantle \xE2\x80\x94 local design daemon\n"
         "\n"
         "Usage:\n"
         "  vantle serve [-addr host:port] [-open file.vnt]  run the HTTP API daemon and UI\n"
         "        [-fallback-port] [-exit-with-stdin]          (flags used by the desktop app)\n"
         "  vantle mcp [--open-app] [--require-daemon]          MCP stdio server for agents\n"
         "  vantle skills list|add|remove                       manage the skills in the "
         "composer's \"/\" menu\n"
         "  vantle version                                      print version";
}

int Main(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  // The empty test comes first, so args[0] is read only when there is a word. A bare call
  // therefore prints the usage and counts as a success.
  if (args.empty() || args[0] == "help" || args[0] == "-h" || args[0] == "--help") {
    out << Usage() << '\n';
    return 0;
  }
  const std::string& command = args[0];
  if (command == "version") {
    out << "vantle " << kVersion << '\n';
    return 0;
  }
  if (command == "serve") {
    return runServe({args.begin() + 1, args.end()}, out, err, base::Default());
  }
  if (command == "mcp") {
    return runMCP({args.begin() + 1, args.end()}, err, base::Default());
  }
  if (command == "skills") {
    return runSkills({args.begin() + 1, args.end()}, out, err);
  }
  // Quoting escapes the word, so one holding a newline still prints on a single line.
  err << "unknown command " << base::Quote(command) << "\n\n";
  out << Usage() << '\n';
  return 2;
}

}  // namespace vantle::cmd
