/*
 * Turns system error numbers and raw wait statuses into base::Error values with readable text. The
 * number or the ExitState is attached as a detail, so callers can recover it with Errno or
 * base::As instead of reading the message. ExitState decodes its stored status on each call.
 */
#include "proc/errors.h"

#include <fmt/format.h>
#include <sys/wait.h>

#include <cstring>

namespace vantle::proc {

namespace {

// A description with its first letter lowered, as Go writes system messages ("no such file",
// "killed"); a leading acronym ("RPC ...") keeps its capitals.
std::string LowerFirst(const char* desc) {
  std::string text(desc);
  // The ranges are plain ASCII, so the locale plays no part. "Input/output error" is lowered,
  // while "I/O error" stays as it is.
  if (text.size() >= 2 && text[0] >= 'A' && text[0] <= 'Z' && text[1] >= 'a' && text[1] <= 'z') {
    text[0] = static_cast<char>(text[0] - 'A' + 'a');
  }
  return text;
}

}  // namespace

std::string ErrnoText(int code) {
  // strerrordesc_np is the untranslated text, whatever the locale, and thread-safe.
  const char* desc = code > 0 ? ::strerrordesc_np(code) : nullptr;
  // Zero, negative and unknown numbers end here, for example as "errno 0".
  if (desc == nullptr) return fmt::format("errno {}", code);
  return LowerFirst(desc);
}

base::Error ErrnoError(int code, std::string_view op) {
  std::string text = op.empty() ? ErrnoText(code) : fmt::format("{}: {}", op, ErrnoText(code));
  return base::Error::WithDetail(std::move(text), SysError{code});
}

// Returns 0 when the error carries no SysError.
int Errno(const base::Error& err) {
  const SysError* e = base::As<SysError>(err);
  return e != nullptr ? e->code : 0;
}

bool ExitState::Exited() const { return WIFEXITED(status_); }

// A raw status of 0x300 is exit code 3. For a child killed by a signal there is no code, so the
// result is -1.
int ExitState::ExitCode() const { return WIFEXITED(status_) ? WEXITSTATUS(status_) : -1; }

int ExitState::Signal() const { return WIFSIGNALED(status_) ? WTERMSIG(status_) : 0; }

// The core flag has a meaning only for a child that a signal ended, so that is tested first.
bool ExitState::CoreDumped() const { return WIFSIGNALED(status_) && WCOREDUMP(status_); }

bool ExitState::Success() const { return Exited() && ExitCode() == 0; }

std::string ExitState::String() const {
  if (Exited()) return fmt::format("exit status {}", ExitCode());
  if (WIFSIGNALED(status_)) {
    const int sig = WTERMSIG(status_);
    // Null for a number without a description; the text then reads like "signal: signal 40".
    const char* desc = ::sigdescr_np(sig);
    std::string text = fmt::format(
        "signal: {}", desc != nullptr ? LowerFirst(desc) : fmt::format("signal {}", sig));
    if (CoreDumped()) text += " (core dumped)";
    return text;
  }
  // Reached for a status that is neither an exit nor a death by signal, such as 0x137f for a child
  // stopped by signal 19.
  return fmt::format("wait status {:#x}", status_);
}

base::Error ExitError(const ExitState& state) {
  return base::Error::WithDetail(state.String(), state);
}

}  // namespace vantle::proc
