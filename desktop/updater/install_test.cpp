/*
 * Runs InstallArchive on a throwaway folder holding an old program, an old daemon and an unrelated
 * file, then compares the whole tree with how it looked before. Snapshot turns the tree into a map
 * from path to contents and mode, so a leftover temporary, a stray file or a changed mode shows up
 * as a difference. Success tests patch the earlier snapshot with the two files that should change;
 * refusal and failure tests require it unchanged. Failing writes and renames are injected through
 * InstallOptions::ops, so no full disk or second file system is needed.
 */
#include "desktop/updater/install.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "platform/zip/zip_testing.h"

namespace vantle::desktop::updater {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using zip::testing::MakeZip;
using zip::testing::ZipEntry;

// Gives "" for a file that cannot be opened, so a missing file fails a content check instead of
// throwing.
std::string Read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Every file below root with its contents and mode.
std::map<std::string, std::pair<std::string, unsigned>> Snapshot(const fs::path& root) {
  std::map<std::string, std::pair<std::string, unsigned>> out;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    struct stat st {};
    // lstat does not follow links, so a link is recorded with its own mode bits and not its
    // target's.
    lstat(e.path().c_str(), &st);
    // Keys are relative to root, such as "app/vantle", and the mask drops the file type bits:
    // 0100755 is kept as 0755.
    out[fs::relative(e.path(), root).string()] = {
        e.is_regular_file() ? Read(e.path()) : std::string("<not a file>"), st.st_mode & 07777};
  }
  return out;
}

class InstallTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/vantle-install-XXXXXX";
    // mkdtemp fills in the X's in place, which is why the template is a writable array.
    root_ = mkdtemp(tmpl);
    // The install folder sits one level below root_, so a snapshot of root_ also sees anything
    // written to the folder's parent.
    dir_ = root_ / "app";
    fs::create_directories(dir_);
    Write(dir_ / "vantle", "old program", 0755);
    Write(dir_ / "vantle-daemon", "old daemon", 0755);
    Write(dir_ / "notes.txt", "keep me", 0644);
    opts_.exe = (dir_ / "vantle").string();
  }
  void TearDown() override { fs::remove_all(root_); }

  static void Write(const fs::path& p, const std::string& data, unsigned mode) {
    std::ofstream(p, std::ios::binary) << data;
    // The mode given at creation is cut by the process's umask; chmod is not, so the snapshots
    // compare exact modes. The stream above is a temporary, already closed here.
    chmod(p.c_str(), mode);
  }

  // The old pair is in place and nothing else changed in the folder or beside it.
  void ExpectUntouched(const std::map<std::string, std::pair<std::string, unsigned>>& before) {
    EXPECT_EQ(Snapshot(root_), before);
  }

  fs::path root_, dir_;
  InstallOptions opts_;
};

TEST_F(InstallTest, ReplacesBothFilesAndNothingElse) {
  auto before = Snapshot(root_);
  // The program's entry carries mode 0600, yet 0755 is expected below: the installed mode comes
  // from the installer and not from the archive.
  std::string archive = MakeZip({
      {.name = "README", .data = "ignored"},
      {.name = "vantle-daemon", .data = "new daemon"},
      {.name = "vantle", .data = std::string(300000, 'p'), .mode = 0100600},
  });
  auto r = InstallArchive(archive, opts_);
  ASSERT_TRUE(r.has_value()) << r.error().Text();
  auto after = Snapshot(root_);
  before["app/vantle"] = {std::string(300000, 'p'), 0755};
  before["app/vantle-daemon"] = {"new daemon", 0755};
  EXPECT_EQ(after, before);
}

TEST_F(InstallTest, EntryNamesNeverBecomePaths) {
  auto before = Snapshot(root_);
  // "sub/vantle" and "./vantle" stand before the real entry, so matching by last path component or
  // by normalised path would install "nested" or "dotted" instead of "new program".
  std::string archive = MakeZip({
      {.name = "../evil", .data = "evil"},
      {.name = "/tmp/evil-abs", .data = "evil"},
      {.name = "sub/vantle", .data = "nested"},
      {.name = "./vantle", .data = "dotted"},
      {.name = "vantle", .data = "new program"},
      {.name = "vantle-daemon", .data = "new daemon"},
  });
  ASSERT_TRUE(InstallArchive(archive, opts_).has_value());
  before["app/vantle"] = {"new program", 0755};
  before["app/vantle-daemon"] = {"new daemon", 0755};
  EXPECT_EQ(Snapshot(root_), before);
  // This absolute path lies outside root_, where the snapshot cannot see it.
  EXPECT_FALSE(fs::exists("/tmp/evil-abs"));
}

TEST_F(InstallTest, RefusedArchivesLeaveTheOldPair) {
  // Each archive has one fault. "Vantle" differs from the required name only in case; modes 040755
  // and 0120777 mark a folder and a symbolic link. The entry declaring 10 bytes but holding 5000
  // must still hit the 4096 limit, so checking the declared size alone would not pass.
  struct Case {
    std::string name, archive, error;
    size_t max_entry = kMaxArchiveBytes;
  } cases[] = {
      {"no daemon", MakeZip({{.name = "vantle", .data = "p"}}),
       "update archive has no \"vantle-daemon\""},
      {"no program",
       MakeZip({{.name = "vantle-daemon", .data = "d"}, {.name = "Vantle", .data = "p"}}),
       "update archive has no \"vantle\""},
      {"program is a folder",
       MakeZip({{.name = "vantle-daemon", .data = "d"},
                {.name = "vantle", .data = "", .mode = 040755}}),
       "update archive: \"vantle\" is not a file"},
      {"program is a link",
       MakeZip({{.name = "vantle-daemon", .data = "d"},
                {.name = "vantle", .data = "/bin/sh", .mode = 0120777}}),
       "update archive: \"vantle\" is not a file"},
      {"entry over the limit",
       MakeZip({{.name = "vantle-daemon", .data = std::string(5000, 'd')},
                {.name = "vantle", .data = "p"}}),
       "update archive: \"vantle-daemon\" is larger than 4096 bytes", 4096},
      {"entry declaring less than it holds",
       MakeZip({{.name = "vantle-daemon", .data = std::string(5000, 'd'), .declared = 10},
                {.name = "vantle", .data = "p"}}),
       "update archive: \"vantle-daemon\" is larger than 4096 bytes", 4096},
      {"not an archive", "this is no zip", "update archive: Not a zip archive"},
  };
  for (const Case& c : cases) {
    auto before = Snapshot(root_);
    // A copy, so that a lowered limit does not carry over to the next case.
    InstallOptions o = opts_;
    o.max_entry = c.max_entry;
    auto r = InstallArchive(c.archive, o);
    ASSERT_FALSE(r.has_value()) << c.name;
    EXPECT_THAT(r.error().Text(), HasSubstr(c.error)) << c.name;
    ExpectUntouched(before);
  }
}

TEST_F(InstallTest, FailedWritesAndRenamesLeaveTheOldPairAndNoTemporaries) {
  // The program comes first in the archive, but the cases below expect the daemon to be written
  // first: the order is the installer's own.
  const std::string archive = MakeZip({{.name = "vantle", .data = std::string(100000, 'p')},
                                       {.name = "vantle-daemon", .data = "new daemon"}});
  const FileOps real = FileOps::System();
  struct Case {
    std::string name;
    int fail_write = 0;   // the n-th write fails (1-based), 0: none
    int fail_rename = 0;  // the n-th rename fails
    // The errno value the failing call sets; its system text is what the error must carry.
    int err = 0;
    std::string error;
  } cases[] = {
      {"first file's write", 1, 0, ENOSPC, "write \"vantle-daemon\": No space left on device"},
      // The daemon takes one write; the program's fifth piece fails, after four were written.
      {"second file's write", 6, 0, EIO, "write \"vantle\": Input/output error"},
      {"daemon's rename", 0, 1, EXDEV, "Invalid cross-device link"},
      {"program's rename after the daemon's", 0, 2, EBUSY, "Device or resource busy"},
  };
  for (const Case& c : cases) {
    auto before = Snapshot(root_);
    // Both counters run across the whole install, not per file, and start again for each case. The
    // daemon's 10 bytes are write 1, the program's 4096-byte pieces start at write 2, so write 6
    // fails with 16384 of its 100000 bytes written.
    int writes = 0, renames = 0;
    InstallOptions o = opts_;
    o.ops.write = [&](int fd, const void* data, size_t size) -> ssize_t {
      // Counting before comparing makes the first call number 1, so a case's 0 never matches.
      if (++writes == c.fail_write) {
        errno = c.err;
        return -1;
      }
      // Small pieces, so the loop that finishes a partial write is used.
      return real.write(fd, data, std::min<size_t>(size, 4096));
    };
    o.ops.rename = [&](const char* from, const char* to) {
      // Only the n-th rename fails and later ones go through, so a rename that puts the old daemon
      // back can still succeed after the program's was refused.
      if (++renames == c.fail_rename) {
        errno = c.err;
        return -1;
      }
      return real.rename(from, to);
    };
    auto r = InstallArchive(archive, o);
    ASSERT_FALSE(r.has_value()) << c.name;
    EXPECT_THAT(r.error().Text(), HasSubstr(c.error)) << c.name;
    ExpectUntouched(before);
  }
}

TEST_F(InstallTest, AFirstInstallWithoutADaemonWorks) {
  // With no old daemon there is nothing to keep as a link for a rollback, and the install must not
  // take that for a failure.
  fs::remove(dir_ / "vantle-daemon");
  auto archive =
      MakeZip({{.name = "vantle", .data = "p2"}, {.name = "vantle-daemon", .data = "d2"}});
  ASSERT_TRUE(InstallArchive(archive, opts_).has_value());
  EXPECT_EQ(Read(dir_ / "vantle-daemon"), "d2");
  EXPECT_EQ(Read(dir_ / "vantle"), "p2");
}

}  // namespace
}  // namespace vantle::desktop::updater
