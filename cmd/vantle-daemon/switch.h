// Finding the daemon an mcp server should talk to: one probe of the health route.
#pragma once

#include <string>

#include "base/error.h"
#include "config/config.h"

namespace vantle::cmd {

// The protocol of the HTTP API that this program's tool server speaks.
inline constexpr int kProtocol = 1;

// The result of one probe.
struct daemonProbe {
  std::string Listen;  // the address probed (host:port)
  std::string Token;   // the token sent (may be empty)
  bool Answers = false;
  std::string Version;  // the daemon's "version"
  int Protocol = 0;     // the daemon's "protocol"; 1 when it reports none

  // A daemon answered and speaks our protocol.
  bool Compatible() const { return Answers && Protocol == kProtocol; }
  // Why this program cannot work beside that daemon.
  base::Error mismatch() const;
};

// GETs /api/health at cfg.Listen with cfg.Token (2 seconds at most). With expectedPid 0 any
// answer with status 200 counts; otherwise only one whose "pid" is expectedPid.
daemonProbe probeDaemon(const config::Config& cfg, int expectedPid);

}  // namespace vantle::cmd
