/*
 * Gives a program run its scratch folder and bounds what is kept of its output. Tail and
 * LineSplitter carry bytes from one call to the next, so chunks may be cut anywhere but must
 * arrive in stream order, and Finish must follow the last Feed. lastLine keeps no state.
 */
#include "providers/agent_io.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "base/strings.h"
#include "fsx/oserror.h"
#include "providers/agents.h"

namespace vantle::providers {

base::Result<TempDir> TempDir::Make(std::string_view prefix) {
  const char* env = ::getenv("TMPDIR");
  const std::string base = env != nullptr && *env != '\0' ? env : "/tmp";
  std::string tmpl = base + "/" + std::string(prefix) + "XXXXXX";
  // mkdtemp replaces the six X's in place, so tmpl then holds the real path.
  if (::mkdtemp(tmpl.data()) == nullptr) {
    return base::Fail(fsx::PathError("mkdirtemp", base + "/" + std::string(prefix) + "*", errno));
  }
  return TempDir(std::move(tmpl));
}

TempDir::~TempDir() {
  if (path_.empty()) return;
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

// With a max of 4, buf_ may grow to 8 bytes; a ninth cuts it back to the last 4, and Text cuts any
// surplus when read.
void Tail::Write(std::string_view s) {
  if (s.size() >= max_) {
    buf_.assign(s.substr(s.size() - max_));
    return;
  }
  buf_.append(s);
  // Trim now and then, not on every write.
  if (buf_.size() > 2 * max_) buf_.erase(0, buf_.size() - max_);
}

std::string Tail::Text() const {
  if (buf_.size() <= max_) return buf_;
  return buf_.substr(buf_.size() - max_);
}

void LineSplitter::Feed(std::string_view chunk) {
  while (!stopped_ && !chunk.empty()) {
    const size_t nl = chunk.find('\n');
    const size_t take = nl == std::string_view::npos ? chunk.size() : nl;
    // Checked before appending, so partial_ stays within max_; a line of exactly max_ bytes still
    // passes.
    if (partial_.size() + take > max_) {
      stopped_ = true;
      partial_.clear();
      return;
    }
    if (nl == std::string_view::npos) {
      partial_.append(chunk);
      return;
    }
    if (partial_.empty()) {
      onLine_(chunk.substr(0, nl));
    } else {
      partial_.append(chunk.substr(0, nl));
      std::string line = std::move(partial_);
      partial_.clear();
      onLine_(line);
    }
    chunk.remove_prefix(nl + 1);
  }
}

void LineSplitter::Finish() {
  if (stopped_ || partial_.empty()) return;
  std::string line = std::move(partial_);
  partial_.clear();
  onLine_(line);
}

std::string lastLine(std::string_view text) {
  text = base::TrimSpace(text);
  if (const size_t nl = text.rfind('\n'); nl != std::string_view::npos) text.remove_prefix(nl + 1);
  return std::string(base::TrimSpace(text));
}

}  // namespace vantle::providers
