// The release script end to end: its archive, signed with a test key, passes the updater's own
// signature check and installs.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "desktop/updater/install.h"
#include "desktop/updater/signature.h"
#include "desktop/updater/testing/fake_release.h"
#include "json/parse.h"

namespace vantle::desktop::updater {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

// Reads in binary, because the signature covers the archive's exact bytes. A file that cannot be
// opened gives "".
std::string ReadRelease(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Runs a shell command: its standard output (standard error joins it when wanted) and status.
std::string Shell(const std::string& cmd, int* status) {
  // The status is what pclose returns, a wait status and not a plain exit code, so callers only
  // compare it with 0. When popen fails it is left untouched, which is why callers start it at -1.
  std::string out;
  FILE* p = popen(cmd.c_str(), "r");
  if (p == nullptr) return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  *status = pclose(p);
  return out;
}

// Each test gets its own folder with a bin folder to release from, and its own key pair: the
// script signs with the private half on disk, the test checks with the public half in key_.
class ReleaseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/vantle-release-XXXXXX";
    root_ = mkdtemp(tmpl);
    fs::create_directories(root_ / "bin");
    // Short scripts with different texts take the place of the two programs, so a mix-up between
    // them would show after the install.
    std::ofstream(root_ / "bin" / "vantle") << "#!/bin/sh\necho program 1.2.3\n";
    std::ofstream(root_ / "bin" / "vantle-daemon") << "#!/bin/sh\necho daemon 1.2.3\n";
    key_.WritePrivatePem((root_ / "release-key.pem").string());
  }
  void TearDown() override { fs::remove_all(root_); }

  // The paths are quoted for the shell, but extra is not, so that it splits into several options.
  // Standard error is joined in because the tests look for the script's messages in the returned
  // text.
  std::string Release(const std::string& extra, int* status) {
    return Shell(std::string(VANTLE_RELEASE_SCRIPT) + " --key '" +
                     (root_ / "release-key.pem").string() + "' --bin-dir '" +
                     (root_ / "bin").string() + "' --out-dir '" + (root_ / "out").string() + "' " +
                     extra + " 2>&1",
                 status);
  }

  fs::path root_;
  testing::ReleaseKey key_;
};

TEST_F(ReleaseTest, SignedArchiveAndManifestEntry) {
  int status = -1;
  // The base address ends in a slash here, and the url expected below has just one slash before
  // the file name.
  std::string out =
      Release("--url-base https://releases.example.test/v1.2.3/ --version 1.2.3", &status);
  ASSERT_EQ(status, 0) << out;
  const fs::path archive = root_ / "out" / "vantle-1.2.3-linux-x86_64.zip";
  ASSERT_TRUE(fs::exists(archive)) << out;
  // The last line is the platform entry.
  std::string line = out.substr(out.rfind('{', out.find("\"linux-x86_64\"")));
  // The text parsed runs from the nearest brace before the platform key to the end of the output,
  // which leaves out whatever the script printed earlier.
  auto entry = json::Parse(line);
  ASSERT_TRUE(entry.has_value()) << out;
  json::Value platform = entry->Get("linux-x86_64");
  EXPECT_EQ(platform.Get("url").AsString(),
            "https://releases.example.test/v1.2.3/vantle-1.2.3-linux-x86_64.zip");
  // The same bytes go to the signature check and to the install, as read once from disk.
  const std::string bytes = ReadRelease(archive);
  auto ok = VerifySignature(key_.PublicBase64(), bytes, platform.Get("signature").AsString());
  EXPECT_TRUE(ok.has_value()) << ok.error().Text();

  // The archive installs: both files at its top under their exact names.
  fs::create_directories(root_ / "app");
  // Old files with other contents, so the final comparison proves that both were replaced.
  std::ofstream(root_ / "app" / "vantle") << "old";
  std::ofstream(root_ / "app" / "vantle-daemon") << "old";
  // Keeps the default size limit and the real system calls; only the target is set.
  InstallOptions io;
  io.exe = (root_ / "app" / "vantle").string();
  auto installed = InstallArchive(bytes, io);
  ASSERT_TRUE(installed.has_value()) << installed.error().Text();
  EXPECT_EQ(ReadRelease(root_ / "app" / "vantle"), "#!/bin/sh\necho program 1.2.3\n");
  EXPECT_EQ(ReadRelease(root_ / "app" / "vantle-daemon"), "#!/bin/sh\necho daemon 1.2.3\n");
}

TEST_F(ReleaseTest, RefusesWhatWouldMakeABadRelease) {
  struct Case {
    std::string name, extra, error;
  } cases[] = {
      {"an http address", "--url-base http://releases.example.test --version 1.2.3",
       "--url-base must be an https address"},
      {"no version", "--url-base https://releases.example.test --version latest",
       "not a version: latest"},
      {"no address", "--version 1.2.3", "--url-base is required"},
  };
  for (const Case& c : cases) {
    int status = -1;
    std::string out = Release(c.extra, &status);
    // Both checks are needed: a status still at -1 would pass this one, but the empty output would
    // then fail the search for the message.
    EXPECT_NE(status, 0) << c.name;
    EXPECT_THAT(out, HasSubstr(c.error)) << c.name;
  }
  // Done after the loop, since the cases above need a complete bin folder for their own fault to
  // be the one reported. The options below are valid, leaving the missing daemon as the only
  // reason to refuse.
  fs::remove(root_ / "bin" / "vantle-daemon");
  int status = -1;
  std::string out = Release("--url-base https://releases.example.test --version 1.2.3", &status);
  EXPECT_NE(status, 0);
  EXPECT_THAT(out, HasSubstr("no vantle-daemon in"));
  // Every earlier run in this test was refused too, so an archive here could only come from a
  // refused release.
  EXPECT_FALSE(fs::exists(root_ / "out" / "vantle-1.2.3-linux-x86_64.zip"));
}

}  // namespace
}  // namespace vantle::desktop::updater
