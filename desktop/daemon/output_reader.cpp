/*
 * Picks the first line out of a stream on a background thread and drains the rest. The constructor
 * makes a pipe and starts Run, which posts one result into the shared Channel under its mutex;
 * WaitFirst copies it from there, so later calls return the same result. Stop closes the pipe's
 * write end and then joins, and Run closes both descriptors it was given as it leaves.
 */
#include "desktop/daemon/output_reader.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <system_error>

#include "base/utf8.h"
#include "proc/errors.h"

namespace vantle::desktop::daemon {

namespace {

[[noreturn]] void FatalNoThread() {
  std::fputs("vantle: failed to spawn thread\n", stderr);
  std::fflush(stderr);
  std::abort();
}

}  // namespace

OutputReader::OutputReader(int fd) : channel_(std::make_shared<Channel>()) {
  int wake[2];
  if (::pipe2(wake, O_CLOEXEC) != 0) FatalNoThread();
  wake_write_ = wake[1];
  try {
    thread_ = std::thread(&OutputReader::Run, fd, wake[0], channel_);
  } catch (const std::system_error&) {
    FatalNoThread();
  }
}

OutputReader::~OutputReader() { Stop(); }

std::optional<FirstOutput> OutputReader::WaitFirst(std::chrono::nanoseconds timeout) {
  std::unique_lock lock(channel_->mu);
  // The predicate is tested before sleeping too, so a result posted before this call is returned
  // at once.
  channel_->cv.wait_for(lock, timeout, [&] { return channel_->first.has_value(); });
  return channel_->first;
}

void OutputReader::Stop() {
  if (wake_write_ >= 0) {
    ::close(wake_write_);  // the reader sees the wake-up pipe hang up
    wake_write_ = -1;
  }
  if (thread_.joinable()) thread_.join();
}

void OutputReader::Run(int fd, int wake_fd, std::shared_ptr<Channel> channel) {
  bool sent = false;
  // Runs at most once: callers test sent first or come after the check that skips the loop body
  // once it is set.
  auto send = [&](FirstOutput::Kind kind, std::string text) {
    sent = true;
    {
      std::lock_guard lock(channel->mu);
      channel->first = FirstOutput{kind, std::move(text)};
    }
    channel->cv.notify_all();
  };

  std::string line;  // the first line so far
  char buf[kBufferSize];
  for (;;) {
    pollfd fds[2] = {{fd, POLLIN, 0}, {wake_fd, POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      if (!sent) send(FirstOutput::Kind::kError, proc::ErrnoText(errno));
      break;
    }
    // Tested before the output, so a stop takes effect even while a busy writer keeps fd readable.
    if (fds[1].revents != 0) break;  // told to stop
    if (fds[0].revents == 0) continue;
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      if (!sent) send(FirstOutput::Kind::kError, proc::ErrnoText(errno));
      break;
    }
    if (n == 0) {
      // A last line without "\n" still counts as a line.
      if (!sent) {
        if (line.empty()) {
          send(FirstOutput::Kind::kEnd, {});
        } else if (!base::utf8::Valid(line)) {
          send(FirstOutput::Kind::kError, "stream did not contain valid UTF-8");
        } else {
          send(FirstOutput::Kind::kLine, std::move(line));
        }
      }
      break;
    }
    if (sent) continue;  // everything after the first line is discarded
    const std::string_view chunk(buf, static_cast<size_t>(n));
    const size_t nl = chunk.find('\n');
    if (nl == std::string_view::npos) {
      line.append(chunk);
      continue;
    }
    line.append(chunk.substr(0, nl));
    // Tested on the joined line, not the chunk: "abc\r" in one read and "\n" in the next still
    // give "abc".
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!base::utf8::Valid(line)) {
      send(FirstOutput::Kind::kError, "stream did not contain valid UTF-8");
    } else {
      send(FirstOutput::Kind::kLine, std::move(line));
    }
    line = std::string();
  }
  ::close(fd);
  ::close(wake_fd);
}

}  // namespace vantle::desktop::daemon
