// The skills ZIP reader: an uploaded archive installs as one skill folder inside the user's
// skills folder or is refused; nothing is ever written beside it, and an installed skill's
// files stay within the size limit.
#include <filesystem>
#include <string>

#include "fuzz.h"
#include "skills/manager.h"
#include "tempdir.h"

using namespace vantle;
namespace fs = std::filesystem;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::limitFileSize(64 << 20);
  fuzz::TempDir tmp;
  const std::string userDir = tmp.path() + "/skills";
  skills::Manager manager(userDir);
  auto entry = manager.InstallZip(fuzz::text(data, size), "fuzzed", true);

  for (const auto& e : fs::directory_iterator(tmp.path())) {
    FUZZ_CHECK(e.path().filename() == "skills", e.path().string());
  }
  if (!entry) return 0;
  FUZZ_CHECK(entry->dir.starts_with(userDir + "/"), entry->dir);
  uintmax_t total = 0;
  for (const auto& e : fs::recursive_directory_iterator(userDir)) {
    FUZZ_CHECK(!e.is_symlink(), e.path().string());
    if (e.is_regular_file()) total += e.file_size();
  }
  FUZZ_CHECK(total <= 20u << 20);
  return 0;
}
