// What the window does when the web process that draws its page ends under it: the page is
// loaded again, back where it was (the documents live in the daemon, the open tabs in the page's
// storage), and says once that this happened. A page that fails again right after such a reload
// is not reloaded in a loop: the person is asked to restart the program instead.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace vantle::desktop::app {

// Two failures closer together than this count as failing again at once.
inline constexpr std::chrono::seconds kPageFailAgainWithin{20};

class PageRecovery {
 public:
  using Clock = std::chrono::steady_clock;
  enum class Step { kReload, kAskRestart };

  // A failure for reason (words about why the web process ended) at now: reload, or ask for a
  // restart when the previous failure was less than kPageFailAgainWithin before.
  Step Failed(std::string_view reason, Clock::time_point now);

  // The reason of the last reload, once: the reloaded page asks for it when it starts.
  std::optional<std::string> TakeNotice();

 private:
  std::optional<Clock::time_point> last_;
  std::optional<std::string> notice_;
};

}  // namespace vantle::desktop::app
