#include <iostream>
#include <string>
#include <vector>

#include "base/log.h"
#include "buildinfo/buildinfo.h"
#include "commands.h"
#include "proc/command.h"

int main(int argc, char** argv) {
  vantle::buildinfo::SetVersion(vantle::cmd::kVersion);
  vantle::base::SetDefault(vantle::base::Logger::Stderr());
  // A peer that goes away mid-write must fail that write, not end the daemon.
  vantle::proc::IgnoreSigpipe();
  std::vector<std::string> args(argv + 1, argv + argc);
  return vantle::cmd::Main(args, std::cout, std::cerr);
}
