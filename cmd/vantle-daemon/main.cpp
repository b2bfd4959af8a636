#include <iostream>
#include <string>
#include <vector>

#include "base/log.h"
#include "buildinfo/buildinfo.h"
#include "commands.h"

int main(int argc, char** argv) {
  vantle::buildinfo::SetVersion(vantle::cmd::kVersion);
  vantle::base::SetDefault(vantle::base::Logger::Stderr());
  std::vector<std::string> args(argv + 1, argv + argc);
  return vantle::cmd::Main(args, std::cout, std::cerr);
}
