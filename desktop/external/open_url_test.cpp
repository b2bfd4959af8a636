/*
 * Runs open_url with StartXdgOpen against small scripts named xdg-open, in a temporary folder that
 * PATH is pointed at. The started process runs on its own, so its work is seen through the file it
 * writes, and the call's own duration is measured with a clock. PATH and the working directory
 * belong to the whole process, so the fixture saves them before each test and restores them after.
 */
#include "desktop/external/open_url.h"

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

namespace vantle::desktop::external {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string readFile(const fs::path& p) {
  std::ifstream in(p);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// A folder holding a fake xdg-open, put first on PATH for the test; the old PATH comes back.
class XdgOpenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // An array and not a pointer to the literal, as mkdtemp writes the final name into it.
    char tmpl[] = "/tmp/vantle-xdg-open-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    const char* path = std::getenv("PATH");
    // getenv gives null when PATH is unset, and a string must not be built from null.
    old_path_ = path ? path : "";
    old_cwd_ = fs::current_path();
  }
  void TearDown() override {
    setenv("PATH", old_path_.c_str(), 1);
    // Done before the removal, so the process is not left standing in a deleted folder.
    fs::current_path(old_cwd_);
    fs::remove_all(dir_);
  }
  // The folder first on PATH, then the system's folders (for the tools a shell would need).
  void UsePathOf(const fs::path& dir, bool system = true) {
    // Without the system's folders, an installed xdg-open cannot stand in for the missing one.
    std::string path = dir.string() + (system ? ":/usr/bin:/bin" : "");
    setenv("PATH", path.c_str(), 1);
  }

  fs::path dir_;
  std::string old_path_;
  fs::path old_cwd_;
};

TEST_F(XdgOpenTest, TheLinkIsTheOpenersOneArgumentAndNoShellSeesIt) {
  fs::path bin = dir_ / "bin";
  fs::create_directories(bin);
  fs::path log = dir_ / "args.log";
  // Writes each argument on a line of its own, then the count.
  std::ofstream(bin / "xdg-open") << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '"
                                  << log.string() << "'; done\necho \"count=$#\" >> '"
                                  << log.string() << "'\n";
  chmod((bin / "xdg-open").c_str(), 0755);
  UsePathOf(bin);

  fs::path marker = dir_ / "x";
  // A shell that ran "touch x" would create x in the working directory, which is where the marker
  // is looked for.
  ASSERT_EQ(chdir(dir_.c_str()), 0);
  const std::string link = "https://vantle.example/a b;$(touch x)`touch x`|touch x";
  auto st = open_url(link, BuiltInAllowList(), StartXdgOpen);
  ASSERT_TRUE(st.has_value()) << st.error().Text();
  auto end = std::chrono::steady_clock::now() + 15s;
  // The count is written last, so once it shows, the arguments are logged. The deadline ends the
  // wait if the script never runs.
  while (readFile(log).find("count=") == std::string::npos &&
         std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(20ms);
  }
  // Had the link been split at its space, there would be more lines and a count above 1.
  EXPECT_EQ(readFile(log), link + "\ncount=1\n");
  EXPECT_FALSE(fs::exists(marker));
}

TEST_F(XdgOpenTest, AMissingOpenerGivesTheSystemsText) {
  fs::path empty = dir_ / "empty";
  fs::create_directories(empty);
  UsePathOf(empty, false);
  auto st = open_url("https://vantle.example/", BuiltInAllowList(), StartXdgOpen);
  ASSERT_FALSE(st.has_value());
  EXPECT_EQ(st.error().Text(), "No such file or directory");
}

TEST_F(XdgOpenTest, TheCommandDoesNotWaitForTheOpener) {
  fs::path bin = dir_ / "bin";
  fs::create_directories(bin);
  // exec turns the shell into sleep, so the started process itself lasts 5 s and a call that
  // waited for it would miss the 4 s bound.
  std::ofstream(bin / "xdg-open") << "#!/bin/sh\nexec /bin/sleep 5\n";
  chmod((bin / "xdg-open").c_str(), 0755);
  UsePathOf(bin);
  auto start = std::chrono::steady_clock::now();
  auto st = open_url("https://unsplash.com/", BuiltInAllowList(), StartXdgOpen);
  EXPECT_TRUE(st.has_value());
  EXPECT_LT(std::chrono::steady_clock::now() - start, 4s);  // the opener sleeps 5 s
}

}  // namespace
}  // namespace vantle::desktop::external
