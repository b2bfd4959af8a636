/*
 * Checks that files opened through fsx write, copy, sync and close correctly, and that the
 * whole-file readers keep to their limits. Each test works in its own TestDir. Where it needs a
 * failure, a partial transfer or a count, it passes in a copy of SystemOps() with single entries
 * replaced. Replaced calls that fail set errno and return -1 like the real ones, so File takes its
 * ordinary error paths. Error texts are compared whole, which pins the operation, the path and the
 * cause together.
 */
#include "fsx/file.h"

#include <fcntl.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <gtest/gtest.h>

#include "fsx/oserror.h"
#include "fsx/testdir.h"

namespace vantle::fsx {
namespace {

// System calls that count closes, so tests can see that every descriptor is released once.
struct CountingOps {
  // A copy of the shared table, so the replacement below does not reach other tests.
  Ops ops = SystemOps();
  int closes = 0;
  CountingOps() {
    // The lambda keeps the address of this object, so a CountingOps must neither move nor end
    // while a File may still close through its table.
    ops.close = [this](int fd) {
      ++closes;
      return ::close(fd);
    };
  }
};

TEST(File, WriteSyncCloseAndCloseTwice) {
  TestDir dir;
  CountingOps c;
  File f = Open(dir / "a.txt", O_WRONLY | O_CREAT | O_EXCL, 0644, c.ops).value();
  EXPECT_TRUE(f.IsOpen());
  EXPECT_EQ(f.Path(), dir / "a.txt");
  EXPECT_TRUE(f.Write("hello ").has_value());
  EXPECT_TRUE(f.Write("world").has_value());
  EXPECT_TRUE(f.Sync().has_value());
  EXPECT_TRUE(f.Close().has_value());
  EXPECT_TRUE(f.Close().has_value());  // a second close does nothing
  EXPECT_EQ(c.closes, 1);
  EXPECT_FALSE(f.IsOpen());
  EXPECT_EQ(f.Path(), dir / "a.txt");  // still known, for renaming or removing
  EXPECT_EQ(TestDir::Read(dir / "a.txt"), "hello world");

  // The descriptor is opened close-on-exec, so child processes never inherit it.
  File g = Open(dir / "a.txt", O_RDONLY).value();
  // The flags passed to Open hold no O_CLOEXEC, so the bit can only come from Open itself.
  EXPECT_TRUE(::fcntl(g.Fd(), F_GETFD) & FD_CLOEXEC);

  // f was closed above. The failure has to come from File's own state, with the path still in the
  // text, and not from a system call on a stale descriptor number.
  const auto w = f.Write("more");
  ASSERT_FALSE(w.has_value());
  EXPECT_EQ(w.error().Text(), "write " + (dir / "a.txt") + ": file already closed");
  EXPECT_TRUE(base::Is(w.error(), ErrClosed));
  EXPECT_TRUE(base::Is(f.Sync().error(), ErrClosed));
}

TEST(File, EveryDescriptorIsReleasedOnceWhateverTheWayOut) {
  TestDir dir;
  CountingOps c;
  {
    File f = Open(dir / "a", O_WRONLY | O_CREAT, 0600, c.ops).value();
    // A move hands the descriptor over, so f must no longer count as open, or its destructor would
    // close the same number again.
    File moved(std::move(f));
    EXPECT_FALSE(f.IsOpen());
    File assigned = Open(dir / "b", O_WRONLY | O_CREAT, 0600, c.ops).value();
    assigned = std::move(moved);  // closes b's descriptor, takes a's
    EXPECT_EQ(c.closes, 1);
    // The path travels with the descriptor; otherwise later errors would name b while writing to
    // a.
    EXPECT_EQ(assigned.Path(), dir / "a");
  }
  // Two descriptors were opened and two closes counted: b's at the assignment, a's when assigned
  // left the scope. The moved-from f and moved added none.
  EXPECT_EQ(c.closes, 2);

  // A failed close still gives the descriptor up and is not retried.
  Ops failing = SystemOps();
  int attempts = 0;
  // Really closes the descriptor but reports EIO, as a close can when a delayed write fails. The
  // errno is set after the real close, which could otherwise overwrite it.
  failing.close = [&](int fd) {
    ++attempts;
    ::close(fd);
    errno = EIO;
    return -1;
  };
  File f = Open(dir / "c", O_WRONLY | O_CREAT, 0600, failing).value();
  // Remembered now, because the File gives the number up in Close.
  const int fd = f.Fd();
  const auto st = f.Close();
  ASSERT_FALSE(st.has_value());
  EXPECT_EQ(st.error().Text(), "close " + (dir / "c") + ": input/output error");
  EXPECT_EQ(Errno(st.error()), EIO);
  EXPECT_TRUE(f.Close().has_value());
  EXPECT_EQ(attempts, 1);
  // F_GETFD fails on a number that is not open. Nothing since the close has opened a file that
  // could have reused it.
  EXPECT_EQ(::fcntl(fd, F_GETFD), -1);  // really closed
}

TEST(File, WriteRetriesShortAndInterruptedWritesAndReportsFailures) {
  TestDir dir;
  Ops ops = SystemOps();
  int calls = 0;
  // One byte at a time, with an interruption before every byte.
  ops.write = [&](int fd, const void* buf, size_t) -> ssize_t {
    // Even calls fail and odd calls write, so the six bytes of "abcdef" take twelve calls,
    // numbered 0 to 11. A writer that gave up on EINTR or took a short count for the whole would
    // leave the file incomplete.
    if (calls++ % 2 == 0) {
      errno = EINTR;
      return -1;
    }
    return ::write(fd, buf, 1);
  };
  File f = Open(dir / "a", O_WRONLY | O_CREAT, 0600, ops).value();
  ASSERT_TRUE(f.Write("abcdef").has_value());
  ASSERT_TRUE(f.Close().has_value());
  EXPECT_EQ(TestDir::Read(dir / "a"), "abcdef");

  ops.write = [](int, const void*, size_t) -> ssize_t {
    errno = ENOSPC;
    return -1;
  };
  ops.fsync = [](int) {
    errno = EIO;
    return -1;
  };
  File g = Open(dir / "b", O_WRONLY | O_CREAT, 0600, ops).value();
  EXPECT_EQ(g.Write("x").error().Text(), "write " + (dir / "b") + ": no space left on device");
  EXPECT_EQ(g.Sync().error().Text(), "sync " + (dir / "b") + ": input/output error");

  // A write that returns 0 sets no errno. It must end as an error of its own, since retrying it
  // would loop forever.
  ops.write = [](int, const void*, size_t) -> ssize_t { return 0; };
  File h = Open(dir / "c", O_WRONLY | O_CREAT, 0600, ops).value();
  EXPECT_EQ(h.Write("x").error().Text(), "write " + (dir / "c") + ": short write");
}

TEST(File, WriteFromCopiesTheSourcesFirstBytesAndReportsFailures) {
  TestDir dir;
  TestDir::Write(dir / "src", "0123456789");
  // Opened directly and not through fsx, because WriteFrom takes a plain descriptor that stays the
  // caller's to close.
  const int src = ::open((dir / "src").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(src, 0);
  Ops ops = SystemOps();
  int calls = 0;
  // Three bytes at a time, with an interruption before every copy.
  ops.sendfile = [&](int out, int in, off_t* at, size_t n) -> ssize_t {
    if (calls++ % 2 == 0) {
      errno = EINTR;
      return -1;
    }
    // With n as the bytes still wanted, a request for 8 arrives as 3, 3 and 2. Asking for too much
    // in the last round would copy a ninth byte.
    return ::sendfile(out, in, at, std::min<size_t>(n, 3));
  };
  File f = Open(dir / "a", O_WRONLY | O_CREAT, 0600, ops).value();
  // A byte written first shows that the copy lands at the target's current position and does not
  // overwrite the start.
  ASSERT_TRUE(f.Write(">").has_value());
  ASSERT_TRUE(f.WriteFrom(src, 8).has_value());
  ASSERT_TRUE(f.Close().has_value());
  EXPECT_EQ(TestDir::Read(dir / "a"), ">01234567");

  // Whatever the source's own offset, the copy starts at its first byte.
  ASSERT_EQ(::lseek(src, 4, SEEK_SET), 4);
  File g = Open(dir / "b", O_WRONLY | O_CREAT, 0600).value();
  ASSERT_TRUE(g.WriteFrom(src, 10).has_value());
  // The source holds 10 bytes, so asking for 11 runs into its end. The 10 bytes copied before that
  // stay in the target, which is why b ends up with the digits twice.
  EXPECT_EQ(g.WriteFrom(src, 11).error().Text(), "write " + (dir / "b") + ": short read");
  ASSERT_TRUE(g.Close().has_value());
  EXPECT_EQ(TestDir::Read(dir / "b"), "01234567890123456789");

  ops.sendfile = [](int, int, off_t*, size_t) -> ssize_t {
    errno = ENOSPC;
    return -1;
  };
  File h = Open(dir / "c", O_WRONLY | O_CREAT, 0600, ops).value();
  EXPECT_EQ(h.WriteFrom(src, 1).error().Text(),
            "write " + (dir / "c") + ": no space left on device");
  ::close(src);
}

TEST(ReadFile, ContentsAndFailures) {
  TestDir dir;
  std::string big(100000, 'x');
  // The values run from 0 to 250 and start over. As 251 is odd, the pattern shifts from one
  // power-of-two block to the next, so a block read twice or skipped changes the result.
  std::generate(big.begin(), big.end(), [n = 0]() mutable { return static_cast<char>(n++ % 251); });
  TestDir::Write(dir / "big", big);
  EXPECT_EQ(ReadFile(dir / "big").value(), big);
  TestDir::Write(dir / "empty", "");
  // An empty file is a success with an empty string, not an error.
  EXPECT_EQ(ReadFile(dir / "empty").value(), "");

  const auto missing = ReadFile(dir / "missing");
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().Text(), "open " + (dir / "missing") + ": no such file or directory");
  EXPECT_TRUE(IsNotExist(missing.error()));

  // Opening a folder read-only succeeds on Linux and the first read fails, hence "read" and not
  // "open" in the text.
  const auto folder = ReadFile(dir.Path());
  ASSERT_FALSE(folder.has_value());
  EXPECT_EQ(folder.error().Text(), "read " + dir.Path() + ": is a directory");
  EXPECT_FALSE(IsNotExist(folder.error()));
}

TEST(ReadFileLimited, UpToTheLimitAndNotAByteMore) {
  TestDir dir;
  const size_t mib = size_t{1} << 20;
  TestDir::Write(dir / "exact", std::string(mib, 'a'));
  // One byte over is the smallest excess, so this and the exact case together pin the limit as
  // inclusive.
  TestDir::Write(dir / "over", std::string(mib + 1, 'b'));
  EXPECT_EQ(ReadFileLimited(dir / "exact", mib).value().size(), mib);
  const auto over = ReadFileLimited(dir / "over", mib);
  ASSERT_FALSE(over.has_value());
  EXPECT_EQ(over.error().Text(), (dir / "over") + " is larger than 1 MiB");
  EXPECT_TRUE(IsNotExist(ReadFileLimited(dir / "missing", mib).error()));
}

// Only a regular file is read, and only when it is within the limit; what else a name can
// stand for is refused at once, without blocking on it or reading it.
TEST(ReadRegularFile, RefusesAnythingButARegularFileWithinTheLimit) {
  TestDir dir;
  const size_t mib = size_t{1} << 20;
  TestDir::Write(dir / "exact", std::string(mib, 'a'));
  TestDir::Write(dir / "empty", "");
  // Opening a named pipe for reading normally waits for a writer. None ever comes here, so a
  // blocking open would hang the test.
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0644), 0);
  ASSERT_EQ(::symlink("/dev/zero", (dir / "zero").c_str()), 0);
  // The kernel reports this one as a regular file of size 0, so neither the file type nor the size
  // gives it away.
  ASSERT_EQ(::symlink("/proc/self/status", (dir / "status").c_str()), 0);
  ASSERT_EQ(::symlink((dir / "exact").c_str(), (dir / "link").c_str()), 0);
  const int fd = ::open((dir / "sparse").c_str(), O_WRONLY | O_CREAT, 0644);
  ASSERT_GE(fd, 0);
  // Extends the file to 1048577 bytes, one over the limit, without writing any data.
  ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(mib) + 1), 0);
  ::close(fd);

  const struct {
    std::string name;
    std::string error;  // "" when it reads
  } cases[] = {
      {"exact", ""},
      {"link", ""},  // a link to a regular file is followed
      {"empty", ""},
      {"sparse", "file is larger than 1 MiB"},
      {"fifo", "not a regular file (named pipe)"},
      {"zero", "not a regular file (character device)"},
      {"status", "not a regular file (a file of /proc or /sys)"},
      {".", "not a regular file (folder)"},
      {"missing", "open " + (dir / "missing") + ": no such file or directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto got = ReadRegularFile(dir / c.name, mib);
    if (c.error.empty()) {
      ASSERT_TRUE(got.has_value()) << got.error().Text();
      // The link yields the size of its target, so "empty" is the only readable case that differs
      // from the limit.
      EXPECT_EQ(got->size(), c.name == "empty" ? 0 : mib);
      continue;
    }
    ASSERT_FALSE(got.has_value());
    EXPECT_EQ(got.error().Text(), c.error);
  }
  // Callers tell the refusals apart by error value, which the texts compared above do not prove.
  EXPECT_TRUE(base::Is(ReadRegularFile(dir / "fifo", mib).error(), ErrNotRegular));
  EXPECT_TRUE(base::Is(ReadRegularFile(dir / "sparse", mib).error(), ErrTooLarge));
  EXPECT_TRUE(IsNotExist(ReadRegularFile(dir / "missing", mib).error()));
}

// A file that keeps growing while it is read (or never ends, as some files of the kernel do)
// stops at the limit rather than filling memory.
TEST(ReadRegularFile, StopsAFileThatGrowsPastTheLimit) {
  TestDir dir;
  TestDir::Write(dir / "small", "x");
  Ops ops = SystemOps();
  // Fills every buffer and never returns 0, so there is no end of file. The real file holds one
  // byte and passes any check of its size, which leaves the count kept while reading as the only
  // thing that can stop it.
  ops.read = [](int, void* buf, size_t n) -> ssize_t {
    std::memset(buf, 'y', n);
    return static_cast<ssize_t>(n);
  };
  const auto got = ReadRegularFile(dir / "small", size_t{1} << 20, ops);
  ASSERT_FALSE(got.has_value());
  EXPECT_TRUE(base::Is(got.error(), ErrTooLarge));
}

}  // namespace
}  // namespace vantle::fsx
