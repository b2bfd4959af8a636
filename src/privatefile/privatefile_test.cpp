/*
 * Runs CreateTemp and WriteFile in real temporary folders and checks the modes, names, order of
 * system calls and what is left after a failure. Faults are injected by replacing single members
 * of fsx::Ops, so the other steps still reach the system and their cleanup can be seen on disk.
 * RecordingOps logs and counts calls, while OpenDescriptors compares the process before and after
 * a failing write.
 */
#include "privatefile/privatefile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <set>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "fsx/path.h"
#include "fsx/testdir.h"

namespace vantle::privatefile {
namespace {

using fsx::TestDir;
using ::testing::ElementsAre;
using ::testing::MatchesRegex;

// Sets the file-creation mask for one scope.
class Umask {
 public:
  // umask installs the new mask and returns the previous one, so a single call both sets and
  // saves. The mask belongs to the whole process, not to the thread.
  explicit Umask(mode_t mask) : old_(::umask(mask)) {}
  ~Umask() { ::umask(old_); }

 private:
  mode_t old_;
};

// Real system calls that log what happens, so tests can check the order of the steps and that
// every descriptor opened is closed again.
struct RecordingOps {
  // Starts from the system's calls; those not replaced in the constructor, such as fchmod, still
  // work but leave no entry in calls.
  fsx::Ops ops = fsx::SystemOps();
  std::vector<std::string> calls;
  int opens = 0;
  int closes = 0;
  // The lambdas capture this, so the object must stay where it was built: the ops of a copy would
  // still log into the original.
  RecordingOps() {
    ops.open = [this](const char* p, int flags, mode_t mode) {
      const int fd = ::open(p, flags, mode);
      // A refused open hands out no descriptor, so it is logged but not counted; opens can then be
      // compared directly with closes.
      if (fd >= 0) ++opens;
      calls.push_back("open");
      return fd;
    };
    ops.write = [this](int fd, const void* b, size_t n) {
      calls.push_back("write");
      return ::write(fd, b, n);
    };
    ops.fsync = [this](int fd) {
      calls.push_back("fsync");
      return ::fsync(fd);
    };
    ops.close = [this](int fd) {
      ++closes;
      calls.push_back("close");
      return ::close(fd);
    };
    ops.rename = [this](const char* a, const char* b) {
      calls.push_back("rename");
      return ::rename(a, b);
    };
  }
};

// Descriptors open in this process, to see that a failure path leaks none.
size_t OpenDescriptors() {
  // Reading the folder takes a descriptor of its own, which is counted too. Only the difference
  // between two calls means something, not the number itself.
  return std::distance(std::filesystem::directory_iterator("/proc/self/fd"),
                       std::filesystem::directory_iterator{});
}

// Makes a fake system call that fails with err. The second argument is never called: only its
// return type is used, so that the fake returns int or ssize_t like the call it replaces. Taking
// auto... lets the same fake stand in for open with three arguments and rename with two.
template <class F>
auto Failing(int err, F) {
  return [err](auto...) -> decltype(std::declval<F>()()) {
    errno = err;
    return -1;
  };
}

TEST(CreateTemp, OwnerOnlyWhateverTheMask) {
  TestDir dir;
  std::set<std::string> names;
  // Mask 0277 is the hard case: 0600 & ~0277 is 0400, so a mode given only when the file is
  // created would leave the owner without the write bit.
  for (mode_t mask : {0077, 0022, 0277, 0177, 0}) {
    Umask m(mask);
    auto f = CreateTemp(dir.Path(), ".config-*.json");
    ASSERT_TRUE(f.has_value()) << f.error().Text();
    EXPECT_EQ(TestDir::Mode(f->Path()), 0600) << "mask " << mask;
    EXPECT_THAT(f->Path(), MatchesRegex(dir.Path() + "/\\.config-[0-9]+\\.json"));
    EXPECT_TRUE(f->Write("data").has_value());  // open for writing, even under mask 0277
    EXPECT_TRUE(f->Close().has_value());
    names.insert(f->Path());
  }
  // One name for each of the five masks; a repeated name would make the set smaller.
  EXPECT_EQ(names.size(), 5u);

  // The last "*" is the one replaced; without one the number goes at the end.
  auto two = CreateTemp(dir.Path(), "a*b*c").value();
  EXPECT_THAT(two.Path(), MatchesRegex(dir.Path() + "/a\\*b[0-9]+c"));
  // A folder given with a trailing slash must not yield a double slash in the path.
  auto none = CreateTemp(dir.Path() + "/", "plain").value();
  EXPECT_THAT(none.Path(), MatchesRegex(dir.Path() + "/plain[0-9]+"));

  const auto sep = CreateTemp(dir.Path(), "sub/x-*");
  ASSERT_FALSE(sep.has_value());
  EXPECT_EQ(sep.error().Text(), "createtemp sub/x-*: pattern contains path separator");
}

TEST(CreateTemp, TakesAnotherNameWhenOneIsTaken) {
  TestDir dir;
  fsx::Ops ops = fsx::SystemOps();
  std::vector<std::string> tried;
  ops.open = [&](const char* p, int flags, mode_t mode) {
    tried.push_back(p);
    // The first three tries report a taken name and create nothing. The fourth reaches the system,
    // so four names are tried but only one file exists.
    if (tried.size() <= 3) {
      errno = EEXIST;
      return -1;
    }
    return ::open(p, flags, mode);
  };
  auto f = CreateTemp(dir.Path(), "t-*", ops);
  ASSERT_TRUE(f.has_value());
  ASSERT_EQ(tried.size(), 4u);
  EXPECT_EQ(f->Path(), tried.back());
  EXPECT_EQ(dir.Names(), std::vector<std::string>{fsx::Base(tried.back())});
}

TEST(CreateTemp, FailuresLeaveNothingBehind) {
  TestDir dir;
  const auto missing = CreateTemp(dir / "nope", "t-*");
  ASSERT_FALSE(missing.has_value());
  EXPECT_THAT(missing.error().Text(),
              MatchesRegex("open " + dir.Path() + "/nope/t-[0-9]+: no such file or directory"));

  RecordingOps r;
  r.ops.open = Failing(EACCES, [] { return 0; });
  const auto refused = CreateTemp(dir.Path(), "t-*", r.ops);
  ASSERT_FALSE(refused.has_value());
  EXPECT_THAT(refused.error().Text(),
              MatchesRegex("open " + dir.Path() + "/t-[0-9]+: permission denied"));

  // A refused mode change closes and removes the new file.
  RecordingOps c;
  c.ops.fchmod = Failing(EPERM, [] { return 0; });
  const auto chmod = CreateTemp(dir.Path(), "t-*", c.ops);
  ASSERT_FALSE(chmod.has_value());
  EXPECT_THAT(chmod.error().Text(),
              MatchesRegex("chmod " + dir.Path() + "/t-[0-9]+: operation not permitted"));
  // The caller gets no File on this path, so CreateTemp itself has to close the one descriptor it
  // opened.
  EXPECT_EQ(c.opens, 1);
  EXPECT_EQ(c.closes, 1);
  EXPECT_TRUE(dir.Names().empty());
}

TEST(WriteFile, ReplacesWithAnOwnerOnlyFileAndNoSiblingLeft) {
  TestDir dir;
  const std::string target = dir / "daemon.json";
  // The old text is longer than the new, so overwriting in place without truncating would leave a
  // tail that the comparison below catches.
  TestDir::Write(target, "old contents, longer than the new ones");
  ::chmod(target.c_str(), 0644);

  RecordingOps r;
  ASSERT_TRUE(WriteFile(target, "{\"pid\":1}", r.ops).has_value());
  EXPECT_EQ(TestDir::Read(target), "{\"pid\":1}");
  EXPECT_EQ(TestDir::Mode(target), 0600);
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"daemon.json"});
  // Flushed and closed before it takes the place of the old file.
  EXPECT_THAT(r.calls, ElementsAre("open", "write", "fsync", "close", "rename"));

  // A new file, under a mask that would strip the owner's write bit.
  {
    Umask m(0277);
    ASSERT_TRUE(WriteFile(dir / "token", "secret").has_value());
  }
  EXPECT_EQ(TestDir::Mode(dir / "token"), 0600);
  EXPECT_EQ(TestDir::Read(dir / "token"), "secret");
  EXPECT_EQ(dir.Names(), (std::vector<std::string>{"daemon.json", "token"}));
}

TEST(WriteFile, EveryFailureLeavesTheTargetAndNoTemporaryFile) {
  struct Case {
    const char* name;
    // A plain function pointer is enough because the lambdas in the table capture nothing; each
    // breaks one step and leaves the others real.
    void (*inject)(fsx::Ops&);
    std::string want;  // regular expression of the error text, after the folder
  };
  const Case cases[] = {
      {"open", [](fsx::Ops& o) { o.open = Failing(EACCES, [] { return 0; }); },
       "open DIR/\\.cfg-[0-9]+: permission denied"},
      {"chmod", [](fsx::Ops& o) { o.fchmod = Failing(EPERM, [] { return 0; }); },
       "chmod DIR/\\.cfg-[0-9]+: operation not permitted"},
      {"write", [](fsx::Ops& o) { o.write = Failing(ENOSPC, [] { return ssize_t{0}; }); },
       "write DIR/\\.cfg-[0-9]+: no space left on device"},
      {"fsync", [](fsx::Ops& o) { o.fsync = Failing(EIO, [] { return 0; }); },
       "sync DIR/\\.cfg-[0-9]+: input/output error"},
      {"close",
       [](fsx::Ops& o) {
         // Closes the descriptor for real before reporting failure, or the fake itself would leak
         // one and upset the count below. errno is set last because the real close may change it.
         o.close = [](int fd) {
           ::close(fd);
           errno = EIO;
           return -1;
         };
       },
       "close DIR/\\.cfg-[0-9]+: input/output error"},
      {"rename", [](fsx::Ops& o) { o.rename = Failing(EACCES, [] { return 0; }); },
       "rename DIR/\\.cfg-[0-9]+ DIR/cfg: permission denied"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestDir dir;
    const std::string target = dir / "cfg";
    TestDir::Write(target, "original");
    ::chmod(target.c_str(), 0644);

    fsx::Ops ops = fsx::SystemOps();
    c.inject(ops);
    // Counted just before the write, so that a descriptor left open by the failing step shows up
    // as a difference.
    const size_t fds = OpenDescriptors();
    const auto st = WriteFile(target, "replacement", ops);
    EXPECT_EQ(OpenDescriptors(), fds);
    ASSERT_FALSE(st.has_value());
    std::string want = c.want;
    // DIR marks the test folder, which differs for each case. The loop replaces every occurrence
    // because the rename error names two paths.
    for (size_t at; (at = want.find("DIR")) != std::string::npos;) want.replace(at, 3, dir.Path());
    EXPECT_THAT(st.error().Text(), MatchesRegex(want));

    EXPECT_EQ(dir.Names(), std::vector<std::string>{"cfg"});
    EXPECT_EQ(TestDir::Read(target), "original");
    // The target keeps its wider mode as well: 0600 goes to the temporary file and would reach
    // this name only through the rename.
    EXPECT_EQ(TestDir::Mode(target), 0644);
  }

  // Renaming over a folder fails for real, even as root.
  TestDir dir;
  ASSERT_EQ(::mkdir((dir / "taken").c_str(), 0755), 0);
  const auto st = WriteFile(dir / "taken", "x");
  ASSERT_FALSE(st.has_value());
  EXPECT_THAT(st.error().Text(), MatchesRegex(".*/taken: file exists"));
  // The folder is still there and the temporary file beside it is gone.
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"taken"});
}

}  // namespace
}  // namespace vantle::privatefile
