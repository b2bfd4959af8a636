#include "desktop/app/page_recovery.h"

#include <utility>

namespace vantle::desktop::app {

PageRecovery::Step PageRecovery::Failed(std::string_view reason, Clock::time_point now) {
  const bool again = last_ && now - *last_ < kPageFailAgainWithin;
  last_ = now;
  if (again) {
    // No reload follows, so no page will ask: nothing is left to say.
    notice_.reset();
    return Step::kAskRestart;
  }
  notice_ = std::string(reason);
  return Step::kReload;
}

std::optional<std::string> PageRecovery::TakeNotice() { return std::exchange(notice_, std::nullopt); }

}  // namespace vantle::desktop::app
