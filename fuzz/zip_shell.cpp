// The browser shell's ZIP reader: an archive unpacks into its folder or is refused; whatever it
// holds, nothing lands outside that folder and nothing but folders and regular files is made.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "fuzz.h"
#include "render/shell.h"
#include "tempdir.h"

using namespace vantle;
namespace fs = std::filesystem;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::limitFileSize(64 << 20);
  fuzz::TempDir tmp;
  const std::string archive = tmp.path() + "/shell.zip";
  {
    std::ofstream out(archive, std::ios::binary);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    if (!out) return 0;
  }
  const std::string dest = tmp.path() + "/unpacked";
  (void)render::unzip(archive, dest);

  for (const auto& e : fs::directory_iterator(tmp.path())) {
    const std::string name = e.path().filename().string();
    FUZZ_CHECK(name == "shell.zip" || name == "unpacked", name);
  }
  std::error_code ec;
  if (!fs::exists(dest, ec)) return 0;
  for (const auto& e : fs::recursive_directory_iterator(dest)) {
    FUZZ_CHECK(!e.is_symlink() && (e.is_regular_file() || e.is_directory()), e.path().string());
  }
  return 0;
}
