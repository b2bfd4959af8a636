#include "desktop/daemon/output_reader.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <string>
#include <thread>

namespace vantle::desktop::daemon {
namespace {

using namespace std::chrono_literals;
using Kind = FirstOutput::Kind;

struct TestPipe {
  int read = -1, write = -1;
  TestPipe() {
    int fds[2];
    EXPECT_EQ(::pipe2(fds, O_CLOEXEC), 0);
    read = fds[0];
    write = fds[1];
  }
  ~TestPipe() { CloseWrite(); }
  void Write(std::string_view s) const {
    ASSERT_EQ(::write(write, s.data(), s.size()), static_cast<ssize_t>(s.size()));
  }
  void CloseWrite() {
    if (write >= 0) ::close(write);
    write = -1;
  }
};

TEST(OutputReaderTest, FirstResult) {
  struct Case {
    std::string name;
    std::string bytes;
    bool close;  // whether the output then ends
    Kind kind;
    std::string text;
  };
  const Case cases[] = {
      {"line", "{\"listen\":\"127.0.0.1:1\"}\nrest", false, Kind::kLine,
       "{\"listen\":\"127.0.0.1:1\"}"},
      {"crlf", "abc\r\nmore\n", false, Kind::kLine, "abc"},
      {"only the last cr goes", "a\r\r\n", false, Kind::kLine, "a\r"},
      {"empty line", "\nlater\n", false, Kind::kLine, ""},
      {"last line without newline at the end", "tail", true, Kind::kLine, "tail"},
      {"end before any byte", "", true, Kind::kEnd, ""},
      {"invalid utf-8", "\xff\xfe\n", false, Kind::kError, "stream did not contain valid UTF-8"},
      {"invalid utf-8 at the end", "ab\xc3", true, Kind::kError,
       "stream did not contain valid UTF-8"},
      {"longer than one read", std::string(20000, 'x') + "\n", false, Kind::kLine,
       std::string(20000, 'x')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestPipe p;
    OutputReader reader(p.read);
    p.Write(c.bytes);
    if (c.close) p.CloseWrite();
    const std::optional<FirstOutput> first = reader.WaitFirst(10s);
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(first->kind, c.kind);
    EXPECT_EQ(first->text, c.text);
  }
}

TEST(OutputReaderTest, LineWithoutNewlineWaitsWhileOutputStaysOpen) {
  TestPipe p;
  OutputReader reader(p.read);
  p.Write("{\"listen\":\"127.0.0.1:1\"}");
  EXPECT_FALSE(reader.WaitFirst(200ms).has_value());
  p.CloseWrite();
  const std::optional<FirstOutput> first = reader.WaitFirst(10s);
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(first->kind, Kind::kLine);
}

// After the first line everything is read and thrown away, so a writer never blocks.
TEST(OutputReaderTest, DrainsEverythingAfterTheFirstLine) {
  TestPipe p;
  OutputReader reader(p.read);
  p.Write("first\n");
  // 10 MiB, far more than a pipe holds; a writer that finds no room for 10 s gives up.
  ASSERT_EQ(::fcntl(p.write, F_SETFL, O_NONBLOCK), 0);
  size_t left = 10 << 20;
  const std::string block(1 << 16, '\xff');
  while (left > 0) {
    pollfd pfd = {p.write, POLLOUT, 0};
    ASSERT_EQ(::poll(&pfd, 1, 10000), 1) << "the reader stopped draining";
    const ssize_t n = ::write(p.write, block.data(), std::min(left, block.size()));
    if (n < 0 && errno == EAGAIN) continue;
    ASSERT_GT(n, 0);
    left -= static_cast<size_t>(n);
  }
  const std::optional<FirstOutput> first = reader.WaitFirst(10s);
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(first->text, "first");
}

// Stop ends the reader while the output is still open (as when a process the daemon started
// keeps it).
TEST(OutputReaderTest, StopWhileOutputStaysOpen) {
  TestPipe p;
  auto reader = std::make_unique<OutputReader>(p.read);
  p.Write("no newline yet");
  reader->Stop();
  reader->Stop();  // a second stop does nothing
  EXPECT_FALSE(reader->WaitFirst(0s).has_value());
  reader.reset();
  // The reader closed its end: the writer now finds no reader.
  ::signal(SIGPIPE, SIG_IGN);
  EXPECT_EQ(::write(p.write, "x", 1), -1);
  EXPECT_EQ(errno, EPIPE);
}

}  // namespace
}  // namespace vantle::desktop::daemon
