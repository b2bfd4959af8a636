/*
 * These tests run write_new_file against real temporary directories and check the returned name,
 * the contents and the full directory listing. The listing matters most: it shows both that
 * existing entries survive and that no temporary file stays behind. Besides plain naming they
 * cover two threads racing for one name, a write stopped by a resource limit in a child process,
 * and copying from a descriptor.
 */
#include "desktop/project_files/write_new_file.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

namespace vantle::desktop::project_files {
namespace {

namespace fs = std::filesystem;

// Owns a fresh directory for one test and removes it with its contents on destruction. A copy
// would remove the same directory, so tests keep one object and pass its path.
class Folder {
 public:
  Folder() {
    std::string tmpl = (fs::temp_directory_path() / "vantle-save-XXXXXX").string();
    // mkdtemp replaces the X characters in place, which is why it gets the string's writable
    // buffer rather than a constant.
    path_ = ::mkdtemp(tmpl.data());
  }
  ~Folder() {
    // The error_code overload reports failure without throwing, so cleanup cannot throw out of the
    // destructor for a file system error.
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  const std::string& path() const { return path_; }
  std::string Read(const std::string& name) const {
    std::ifstream in(fs::path(path_) / name, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  void Touch(const std::string& name) const { std::ofstream(fs::path(path_) / name) << "old"; }
  std::set<std::string> Entries() const {
    std::set<std::string> out;
    // The iterator skips "." and ".." but does list hidden files, so a leftover ".vantle-save-"
    // file would be counted.
    for (const auto& e : fs::directory_iterator(path_)) out.insert(e.path().filename().string());
    return out;
  }

 private:
  std::string path_;
};

TEST(NameCandidateTest, Numbering) {
  struct Case {
    std::string name;
    int n;
    std::string want;
  };
  // Only the last dot splits the name: ".env.local" has its last dot at 4, giving ".env 2.local",
  // while the only dot of ".env" is at 0 and the number goes at the end.
  const Case cases[] = {
      {"Logo.png", 1, "Logo.png"}, {"Logo.png", 3, "Logo 3.png"},
      {"a.b.png", 2, "a.b 2.png"}, {"README", 2, "README 2"},
      {".env", 2, ".env 2"},       {".env.local", 2, ".env 2.local"},
      {"x.", 2, "x 2."},           {"Logo.png", 10000, "Logo 10000.png"},
  };
  for (const Case& c : cases) EXPECT_EQ(NameCandidate(c.name, c.n), c.want) << c.name << " " << c.n;
}

TEST(WriteNewFileTest, TakesTheFirstFreeName) {
  struct Case {
    std::string name;
    std::vector<std::string> existing;
    std::string want;
  };
  // The third case leaves a gap: "Logo 3.png" exists but "Logo 2.png" is free, so the search must
  // stop at 2 and not continue after the highest number.
  const Case cases[] = {
      {"Logo.png", {}, "Logo.png"},
      {"Logo.png", {"Logo.png", "Logo 2.png"}, "Logo 3.png"},
      {"Logo.png", {"Logo.png", "Logo 3.png"}, "Logo 2.png"},
      {"a.b.png", {"a.b.png"}, "a.b 2.png"},
      {"README", {"README"}, "README 2"},
      {".env", {".env"}, ".env 2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Folder dir;
    for (const std::string& e : c.existing) dir.Touch(e);
    base::Result<std::string> got = write_new_file(dir.path(), c.name, "fresh bytes");
    ASSERT_TRUE(got.has_value()) << got.error().Text();
    EXPECT_EQ(*got, c.want);
    EXPECT_EQ(dir.Read(c.want), "fresh bytes");
    for (const std::string& e : c.existing) EXPECT_EQ(dir.Read(e), "old") << e;
    // Nothing else is left behind: no temporary file.
    EXPECT_EQ(dir.Entries().size(), c.existing.size() + 1);
  }
}

TEST(WriteNewFileTest, AnExistingFolderOrLinkIsNotReplaced) {
  Folder dir;
  fs::create_directory(fs::path(dir.path()) / "x.png");
  // The link points nowhere, so a check that follows links would call "x 2.png" free. The name is
  // still an entry of the folder and has to be skipped.
  fs::create_symlink("/nonexistent/target", fs::path(dir.path()) / "x 2.png");
  base::Result<std::string> got = write_new_file(dir.path(), "x.png", "data");
  ASSERT_TRUE(got.has_value()) << got.error().Text();
  EXPECT_EQ(*got, "x 3.png");
  EXPECT_TRUE(fs::is_symlink(fs::path(dir.path()) / "x 2.png"));
}

TEST(WriteNewFileTest, PermissionsFollowTheCreationMask) {
  Folder dir;
  // The mask belongs to the whole process, so it is put back right after the save, before an
  // assertion can leave the test. Mode 0666 less 027 gives 0640.
  const mode_t old = ::umask(027);
  base::Result<std::string> got = write_new_file(dir.path(), "m.svg", "<svg/>");
  ::umask(old);
  ASSERT_TRUE(got.has_value()) << got.error().Text();
  struct stat st;
  ASSERT_EQ(::stat((fs::path(dir.path()) / *got).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
}

TEST(WriteNewFileTest, MissingFolderFailsAtTheFirstCandidate) {
  Folder dir;
  // Creating the temporary file already fails here, so no candidate is tried and the message
  // carries the requested name.
  const std::string missing = dir.path() + "/no/such/folder";
  base::Result<std::string> got = write_new_file(missing, "Logo.png", "data");
  ASSERT_FALSE(got.has_value());
  EXPECT_EQ(got.error().Text(), "Could not save Logo.png: no such file or directory");
}

TEST(WriteNewFileTest, NoFreeNameLeft) {
  Folder dir;
  // Fills every name from "f" to "f 10000". The unchanged entry count at the end shows that the
  // temporary file was removed after the last candidate.
  for (int n = 1; n <= kMaxNameCandidates; ++n) dir.Touch(NameCandidate("f", n));
  base::Result<std::string> got = write_new_file(dir.path(), "f", "data");
  ASSERT_FALSE(got.has_value());
  EXPECT_EQ(got.error().Text(), "Could not find a free name for f.");
  EXPECT_EQ(dir.Entries().size(), static_cast<size_t>(kMaxNameCandidates));
}

TEST(WriteNewFileTest, TwoSavesOfOneNameGetTwoFiles) {
  // One round may happen to run the threads one after the other; repeating it makes an overlap
  // likelier.
  for (int round = 0; round < 40; ++round) {
    Folder dir;
    base::Result<std::string> got[2] = {base::Fail("unset"), base::Fail("unset")};
    // Each file holds a single letter throughout, so mixed or swapped contents would fail the
    // comparison.
    const std::string content[2] = {std::string(70000, 'A'), std::string(70000, 'B')};
    std::thread t0([&] { got[0] = write_new_file(dir.path(), "same.png", content[0]); });
    std::thread t1([&] { got[1] = write_new_file(dir.path(), "same.png", content[1]); });
    t0.join();
    t1.join();
    ASSERT_TRUE(got[0].has_value()) << got[0].error().Text();
    ASSERT_TRUE(got[1].has_value()) << got[1].error().Text();
    // Either thread may win the plain name, so the results are compared as a set.
    EXPECT_EQ((std::set<std::string>{*got[0], *got[1]}),
              (std::set<std::string>{"same.png", "same 2.png"}));
    EXPECT_EQ(dir.Read(*got[0]), content[0]);
    EXPECT_EQ(dir.Read(*got[1]), content[1]);
    EXPECT_EQ(dir.Entries().size(), 2u);
  }
}

// Runs in a child process: saves 100000 bytes under a file-size limit of 4096 and reports the
// result on standard error; exit status 0 when the save failed.
[[noreturn]] void SaveUnderSizeLimit(const std::string& folder) {
  ::signal(SIGXFSZ, SIG_IGN);
  // With SIGXFSZ ignored, a write past the limit returns an error instead of killing the process,
  // which lets the save report it.
  struct rlimit lim = {4096, 4096};
  ::setrlimit(RLIMIT_FSIZE, &lim);
  base::Result<std::string> got = write_new_file(folder, "big.png", std::string(100000, 'x'));
  std::fputs(got ? ("saved " + *got).c_str() : got.error().Text().c_str(), stderr);
  // _Exit ends the child at once, without running exit handlers or destructors inherited from the
  // test process.
  std::_Exit(got ? 1 : 0);
}

// A write cut short (here by the file-size limit) leaves nothing behind: neither a partial
// file under the name nor the temporary file.
TEST(WriteNewFileTest, CutShortWriteLeavesNoFile) {
  Folder dir;
  // The limit is set in the child only. The directory belongs to the parent, which can inspect it
  // after the child has ended.
  EXPECT_EXIT(SaveUnderSizeLimit(dir.path()), testing::ExitedWithCode(0),
              "^Could not save big.png: file too large$");
  EXPECT_TRUE(dir.Entries().empty());
}

// A body kept in a memory file is copied from it: its first size bytes under a free name; a
// file shorter than size fails the save and leaves nothing behind.
TEST(WriteNewFileTest, FromAFileItsFirstBytesOrNothing) {
  Folder dir;
  dir.Touch("body.png");
  const int src = ::memfd_create("body", MFD_CLOEXEC);
  ASSERT_GE(src, 0);
  const std::string bytes = "0123456789";
  ASSERT_EQ(::write(src, bytes.data(), bytes.size()), 10);
  // The write above left the descriptor's position at 10, so getting "01234567" shows that copying
  // starts at the beginning of the file and not at that position.
  base::Result<std::string> got = write_new_file(dir.path(), "body.png", src, 8);
  ASSERT_TRUE(got) << got.error().Text();
  EXPECT_EQ(*got, "body 2.png");
  EXPECT_EQ(dir.Read("body 2.png"), "01234567");

  // Asking for 11 bytes of a 10-byte file makes the source end early. No system error number
  // exists for that, so the message uses the error's own text.
  got = write_new_file(dir.path(), "short.png", src, 11);
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().Text(), "Could not save short.png: short read");
  EXPECT_EQ(dir.Entries(), (std::set<std::string>{"body.png", "body 2.png"}));
  ::close(src);
}

}  // namespace
}  // namespace vantle::desktop::project_files
