// Helpers shared by the renderer's tests: the real browser, a fake one, decoded pictures and a
// log that keeps its records.
#pragma once

#include <array>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include <stb_image.h>

#include "base/log.h"
#include "fsx/testdir.h"
#include "proc/lookpath.h"

namespace vantle::render::testing {

// The browser the tests drive; "" when this machine has none.
inline std::string realBrowser() {
  auto path = proc::LookPath("chromium");
  return path ? *path : "";
}

// The fake browser of testdata, run through a link in dir so that it keeps its records there.
inline std::string fakeBrowser(const fsx::TestDir& dir) {
  const std::string link = dir / "browser";
  std::filesystem::create_symlink(VANTLE_TESTDATA_DIR "/fake-browser.sh", link);
  return link;
}

// How many lines a file has; 0 when it is missing.
inline int lineCount(const std::string& path) {
  std::ifstream in(path);
  int n = 0;
  for (std::string line; std::getline(in, line);) ++n;
  return n;
}

inline std::string readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// A decoded picture, four channels a pixel.
struct Picture {
  int width = 0;
  int height = 0;
  std::vector<unsigned char> rgba;

  std::array<int, 4> At(int x, int y) const {
    const size_t at = (static_cast<size_t>(y) * width + x) * 4;
    return {rgba[at], rgba[at + 1], rgba[at + 2], rgba[at + 3]};
  }
};

inline Picture decode(const std::string& bytes) {
  Picture p;
  int channels = 0;
  unsigned char* data =
      stbi_load_from_memory(reinterpret_cast<const unsigned char*>(bytes.data()),
                            static_cast<int>(bytes.size()), &p.width, &p.height, &channels, 4);
  if (data == nullptr) return {};
  p.rgba.assign(data, data + static_cast<size_t>(p.width) * p.height * 4);
  stbi_image_free(data);
  return p;
}

// A logger whose records the test reads.
class KeptLog {
 public:
  base::Logger Logger() {
    return base::Logger([records = records_, mu = mu_](std::string_view r) {
      std::lock_guard lock(*mu);
      records->emplace_back(r);
    });
  }
  std::vector<std::string> Records() const {
    std::lock_guard lock(*mu_);
    return *records_;
  }

 private:
  std::shared_ptr<std::vector<std::string>> records_ = std::make_shared<std::vector<std::string>>();
  std::shared_ptr<std::mutex> mu_ = std::make_shared<std::mutex>();
};

}  // namespace vantle::render::testing
