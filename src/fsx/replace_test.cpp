#include "fsx/replace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include <fmt/format.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "fsx/path.h"
#include "fsx/testdir.h"

namespace vantle::fsx {
namespace {

using ::testing::ElementsAre;
using ::testing::MatchesRegex;

// The system calls, with each one's name noted; a folder flush shows as "fsync dir".
struct RecordingOps {
  // The lambdas set below capture this object's address, so it must stay where it was built: a
  // copy's ops would still append to the first object's calls.
  Ops ops = SystemOps();
  std::vector<std::string> calls;
  RecordingOps() {
    ops.fsync = [this](int fd) {
      struct stat st{};
      ::fstat(fd, &st);
      calls.push_back(S_ISDIR(st.st_mode) ? "fsync dir" : "fsync");
      return ::fsync(fd);
    };
    ops.rename = [this](const char* a, const char* b) {
      calls.push_back("rename");
      return ::rename(a, b);
    };
  }
};

// Sets the file-creation mask for one scope and then restores it. The mask belongs to the whole
// process, and a failed ASSERT returns early from a test, so only a destructor keeps it from
// reaching later tests.
class Umask {
 public:
  explicit Umask(mode_t m) : old_(::umask(m)) {}
  ~Umask() { ::umask(old_); }

 private:
  mode_t old_;
};

TEST(ReplaceFile, FlushesTheDataThenTheFolderAroundTheRename) {
  TestDir dir;
  const std::string target = dir / "doc.vnt";
  // Longer than the new data, so that writing over the old bytes without truncating would leave a
  // tail for the Read below to show.
  TestDir::Write(target, "old contents, longer than the new");
  RecordingOps r;
  ASSERT_TRUE(ReplaceFile(target, "new", {}, r.ops).has_value());
  EXPECT_EQ(TestDir::Read(target), "new");
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"doc.vnt"});
  EXPECT_THAT(r.calls, ElementsAre("fsync", "rename", "fsync dir"));
}

TEST(ReplaceFile, FlushesCanBeLeftOut) {
  TestDir dir;
  RecordingOps r;
  ASSERT_TRUE(ReplaceFile(dir / "a", "x", {.syncFolder = false}, r.ops).has_value());
  EXPECT_THAT(r.calls, ElementsAre("fsync", "rename"));
  r.calls.clear();
  ASSERT_TRUE(
      ReplaceFile(dir / "b", "y", {.syncFile = false, .syncFolder = false}, r.ops).has_value());
  EXPECT_THAT(r.calls, ElementsAre("rename"));
  EXPECT_EQ(TestDir::Read(dir / "b"), "y");
}

TEST(ReplaceFile, ModesThroughTheMaskOrExact) {
  TestDir dir;
  // The default bits 0644 under a mask of 0277 leave 0400, a result that cannot be mistaken for
  // the unmasked mode. The exact cases must come out as 0600 and 0640 under the same mask.
  Umask m(0277);
  ASSERT_TRUE(ReplaceFile(dir / "masked", "x").has_value());
  EXPECT_EQ(TestDir::Mode(dir / "masked"), 0400);
  ASSERT_TRUE(ReplaceFile(dir / "exact", "x", {.mode = {.bits = 0600, .exact = true}}).has_value());
  EXPECT_EQ(TestDir::Mode(dir / "exact"), 0600);
  ASSERT_TRUE(ReplaceFile(dir / "hidden", "x",
                          {.mode = {.bits = 0640, .exact = true}, .tempPattern = ".hidden-*"})
                  .has_value());
  EXPECT_EQ(TestDir::Mode(dir / "hidden"), 0640);
  EXPECT_EQ(dir.Names(), (std::vector<std::string>{"exact", "hidden", "masked"}));
}

TEST(Replacement, TheTemporaryNameIsTheTargetsOrANewOne) {
  TestDir dir;
  {
    auto beside = Replacement::Begin(dir / "f");
    ASSERT_TRUE(beside.has_value());
    EXPECT_EQ(beside->Temp().Path(), dir / "f.tmp");
    // Begun while the first replacement of the same target is still open: the pattern gives it a
    // name of its own, so the folder holds two temporary files at once.
    auto fresh = Replacement::Begin(dir / "f", {.tempPattern = ".f-*"});
    ASSERT_TRUE(fresh.has_value());
    EXPECT_THAT(fresh->Temp().Path(), MatchesRegex(dir.Path() + "/\\.f-[0-9]+"));
    EXPECT_EQ(dir.Names().size(), 2u);
  }
  // Dropped without a commit, both are gone.
  EXPECT_TRUE(dir.Names().empty());
}

// The temporary file as a system call finds it: its permission bits and size.
std::string seen(int fd) {
  // The result is the octal mode, a space and the size in bytes: "600 4" is an owner-only file
  // holding the four bytes of "data".
  struct stat st{};
  ::fstat(fd, &st);
  return fmt::format("{:o} {}", st.st_mode & 0777, st.st_size);
}

TEST(Replacement, PrivateUntilWrittenGivesTheModeOnlyToTheWholeFlushedFile) {
  TestDir dir;
  Umask m(022);
  // A leftover temporary file anybody may read, and a link planted at the first fresh name.
  TestDir::Write(dir / "beside.tmp", "stale");
  // Set explicitly because Write creates the file through the mask of 022, which would leave 0644
  // and not the 0666 expected in the first recorded call.
  ASSERT_EQ(::chmod((dir / "beside.tmp").c_str(), 0666), 0);
  const std::string secret = dir / "secret";
  TestDir::Write(secret, "secret");
  std::string planted;

  std::vector<std::string> calls;
  Ops ops = SystemOps();
  // The random name is known only once it is asked for, so the link is planted here, just before
  // the real open. Exclusive creation then answers EEXIST, even for a link, and CreateTemp draws
  // another number. As planted is set by then, the second name stays free.
  ops.open = [&](const char* path, int flags, mode_t mode) {
    if (planted.empty() && std::string(path).find("/.fresh-") != std::string::npos) {
      planted = path;
      ::symlink(secret.c_str(), path);
    }
    return ::open(path, flags, mode);
  };
  ops.write = [&](int fd, const void* buf, size_t n) {
    calls.push_back("write " + seen(fd));
    return ::write(fd, buf, n);
  };
  ops.fsync = [&](int fd) {
    struct stat st{};
    ::fstat(fd, &st);
    calls.push_back(S_ISDIR(st.st_mode) ? "fsync dir" : "fsync " + seen(fd));
    return ::fsync(fd);
  };
  ops.fchmod = [&](int fd, mode_t mode) {
    calls.push_back(fmt::format("fchmod {:o} on {}", mode, seen(fd)));
    return ::fchmod(fd, mode);
  };
  ops.rename = [&](const char* from, const char* to) {
    // Rename gets names and no descriptor, so the source is opened by its path to see the mode and
    // size it has as it moves into place.
    const int fd = ::open(from, O_RDONLY | O_CLOEXEC);
    calls.push_back("rename " + seen(fd));
    ::close(fd);
    return ::rename(from, to);
  };

  // The mode is set exactly, past the mask, and only on the whole, flushed data.
  ReplaceOptions options{.mode = {.bits = 0666}, .privateUntilWritten = true};
  ASSERT_TRUE(ReplaceFile(dir / "beside", "data", options, ops).has_value());
  // The leftover is emptied by the open but keeps its 0666, so it must be narrowed to 0600 before
  // the first byte is written. The last fchmod comes after the flush, when all 4 bytes are there.
  EXPECT_THAT(calls, ElementsAre("fchmod 600 on 666 0", "write 600 0", "fsync 600 4",
                                 "fchmod 666 on 600 4", "rename 666 4", "fsync dir"));
  EXPECT_EQ(TestDir::Mode(dir / "beside"), 0666);

  calls.clear();
  options.tempPattern = ".fresh-*";
  ASSERT_TRUE(ReplaceFile(dir / "fresh", "data", options, ops).has_value());
  // No narrowing step here: a file created under a new name starts at 0600, which a mask of 022
  // leaves as it is.
  EXPECT_THAT(calls, ElementsAre("write 600 0", "fsync 600 4", "fchmod 666 on 600 4",
                                 "rename 666 4", "fsync dir"));
  EXPECT_EQ(TestDir::Mode(dir / "fresh"), 0666);
  // The planted link was passed over for another new name, never written through.
  ASSERT_FALSE(planted.empty());
  EXPECT_EQ(TestDir::Read(secret), "secret");
  // The planted link is still there because CreateTemp removes only a file it created itself. Its
  // name comes first since "." sorts before letters.
  EXPECT_EQ(dir.Names(), (std::vector<std::string>{Base(planted), "beside", "fresh", "secret"}));
}

TEST(Replacement, StepsAndTheReplacedFile) {
  TestDir dir;
  const std::string target = dir / "f";
  TestDir::Write(target, "old");
  auto r = Replacement::Begin(target);
  ASSERT_TRUE(r.has_value());
  ASSERT_TRUE(r->Temp().Write("new").has_value());
  ASSERT_TRUE(r->Close().has_value());
  ASSERT_TRUE(r->Close().has_value());  // a second close does nothing
  File replaced;
  ASSERT_TRUE(r->Commit(&replaced).has_value());
  EXPECT_EQ(TestDir::Read(target), "new");
  ASSERT_TRUE(replaced.IsOpen());
  char buf[8] = {};
  // The name now leads to the new file, but the open descriptor still holds the old one, so its 3
  // bytes can be read after the rename.
  EXPECT_EQ(::pread(replaced.Fd(), buf, sizeof buf, 0), 3);
  EXPECT_EQ(std::string(buf, 3), "old");
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"f"});
}

TEST(Replacement, FailuresLeaveTheTargetAndNoTemporaryFile) {
  TestDir dir;
  const std::string target = dir / "f";
  TestDir::Write(target, "original");

  Ops syncFails = SystemOps();
  syncFails.fsync = [](int) {
    errno = EIO;
    return -1;
  };
  const auto sync = ReplaceFile(target, "new", {}, syncFails);
  ASSERT_FALSE(sync.has_value());
  EXPECT_EQ(sync.error().Text(), "sync " + target + ".tmp: input/output error");

  Ops renameFails = SystemOps();
  renameFails.rename = [](const char*, const char*) {
    errno = EACCES;
    return -1;
  };
  const auto rename = ReplaceFile(target, "new", {}, renameFails);
  ASSERT_FALSE(rename.has_value());
  EXPECT_EQ(rename.error().Text(),
            "rename " + target + ".tmp " + target + ": permission denied");

  // The folder "none" does not exist, so the failure comes at creating the temporary file, and the
  // error names that path and not the target's.
  const auto open = ReplaceFile(dir / "none/f", "new");
  ASSERT_FALSE(open.has_value());
  EXPECT_EQ(open.error().Text(), "open " + (dir / "none/f.tmp") + ": no such file or directory");

  EXPECT_EQ(TestDir::Read(target), "original");
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"f"});
}

}  // namespace
}  // namespace vantle::fsx
