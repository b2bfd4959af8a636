#include "platform/js/init.h"

#include <atomic>
#include <mutex>
#include <optional>

#include <js/Initialization.h>

#include "platform/js/malloc_budget.h"
#include "platform/js/runtime.h"

namespace vantle::js {
namespace {

// Shuts the engine down during static destruction. It is created inside Init, so it is
// destroyed after any static object that initialised the engine while being constructed.
struct ShutdownAtExit {
  ~ShutdownAtExit() {
    if (detail::Runtime::LiveCount() == 0) JS_ShutDown();
  }
};

}  // namespace

base::Status Init() {
  static std::once_flag once;
  static std::optional<base::Status> outcome;
  std::call_once(once, [] {
    if (!JS_Init()) {
      outcome = base::Fail("js: engine initialisation failed");
      return;
    }
    static ShutdownAtExit shutdown;
    // Before any context allocates: scripts' memory outside the heap is bounded from the start.
    (void)detail::InstallMallocHooks();
    outcome = base::Ok();
  });
  return *outcome;
}

}  // namespace vantle::js
