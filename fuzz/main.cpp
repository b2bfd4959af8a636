// The driver every fuzz target is linked with. Each argument is a file or a folder; each file
// (in a folder: each regular file not starting with ".", in name order) is one input. Without
// arguments, standard input is the one input. AFL++ runs a target as `target @@` (a fresh
// process per input, forked from its fork server); ctest runs it over the seed corpus and the
// saved crash reproducers, so a fixed crash stays fixed. A folder that does not exist counts as
// empty (a target without reproducers has no folder of them).
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz.h"

namespace {

bool runFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  if (!in) {
    std::cerr << "cannot read " << p << "\n";
    return false;
  }
  std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(data.data()), data.size());
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::string data((std::istreambuf_iterator<char>(std::cin)), std::istreambuf_iterator<char>());
    LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(data.data()), data.size());
    return 0;
  }
  size_t ran = 0;
  bool ok = true;
  for (int i = 1; i < argc; ++i) {
    const std::filesystem::path arg(argv[i]);
    std::error_code ec;
    if (std::filesystem::is_directory(arg, ec)) {
      std::vector<std::filesystem::path> files;
      for (const auto& e : std::filesystem::directory_iterator(arg, ec)) {
        if (e.is_regular_file() && !e.path().filename().string().starts_with(".")) files.push_back(e.path());
      }
      std::sort(files.begin(), files.end());
      for (const auto& f : files) {
        ok = runFile(f) && ok;
        ++ran;
      }
    } else if (std::filesystem::exists(arg, ec)) {
      ok = runFile(arg) && ok;
      ++ran;
    }
  }
  // Printed only once every input has passed: a crash or a broken invariant never gets here.
  // No input at all is a failure too: a replay over a missing corpus would prove nothing.
  std::printf("%zu inputs passed\n", ran);
  return ok && ran > 0 ? 0 : 1;
}
