// The updater's four facilities for the page: "updater:check" answers null or {"version",
// "notes", "date"}; "updater:download", "updater:install" and "updater:download_and_install"
// answer null, or fail with the error's text. They fetch and write files, so they run one at a
// time on a thread of their own and answer on the event loop.
#pragma once

#include <array>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string_view>
#include <thread>

#include "base/context.h"
#include "desktop/commands/call.h"
#include "desktop/commands/dispatcher.h"
#include "desktop/updater/updater.h"

namespace vantle::desktop::updater {

inline constexpr std::array<std::string_view, 4> kFacilityNames = {
    "updater:check",
    "updater:download",
    "updater:install",
    "updater:download_and_install",
};

class Facility {
 public:
  // post runs a function on the event loop; answers go through it.
  Facility(Options opts, commands::PostToLoop post);
  // Shuts down.
  ~Facility();
  Facility(const Facility&) = delete;
  Facility& operator=(const Facility&) = delete;

  // Takes one call: false, answering nothing, when name is not one of kFacilityNames. Otherwise
  // answer is called exactly once, later, through post.
  bool Handle(std::string_view name, commands::Answer answer);

  // At exit: a running download is cancelled and the thread joined; calls still waiting are
  // answered with commands::kExiting at once, and so are later ones.
  void Shutdown();

 private:
  using Job = std::function<commands::Outcome(const base::Context&)>;
  void work(std::stop_token stop);

  Updater updater_;
  commands::PostToLoop post_;
  base::Context ctx_;
  base::CancelFunc cancel_;
  std::mutex mu_;
  std::condition_variable_any wake_;
  bool closed_ = false;
  std::deque<std::pair<Job, commands::Answer>> queue_;
  std::jthread thread_;
};

}  // namespace vantle::desktop::updater
