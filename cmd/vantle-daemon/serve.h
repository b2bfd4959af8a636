// The serve command: the HTTP API and the web client on a loopback address, the listen line
// for whoever started the daemon, the token and discovery files, and a clean stop on a signal
// or (for the desktop program) the end of standard input.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "base/log.h"

namespace vantle::cmd {

// Runs serve with args (the words after "serve"). Returns the exit status: 0 after a normal
// stop, 1 when the work failed, 2 for a bad flag. The listen line is the only thing written
// to out; flag errors go to err and everything else to log.
int runServe(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
             const base::Logger& log);

// True for the hosts serve may listen on: "localhost", any 127.0.0.0/8 address, "::1" and
// IPv4-mapped loopback addresses. The API is for this machine only.
bool loopbackHost(std::string_view host);

// The second address to try with -fallback-port: the host of listen with port 0 ("[::1]:0"
// for an IPv6 host). Nothing when listen cannot be split into host and port.
std::optional<std::string> fallbackAddr(std::string_view listen);

// {"listen":"<addr>"} and a newline.
std::string listenLine(std::string_view addr);

}  // namespace vantle::cmd
