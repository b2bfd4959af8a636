/*
 * Rethrows the exception in flight to sort it by type, so one catch-all handler can still report
 * its message.
 */
#include "platform/js/call.h"

#include <exception>
#include <new>

namespace vantle::js::detail {

base::Error ErrorFromCurrentException() noexcept {
  try {
    throw;
  } catch (const std::bad_alloc&) {
    return base::Error("out of memory");
  } catch (const std::exception& e) {
    return base::Error(e.what());
  } catch (...) {
    return base::Error("unknown exception");
  }
}

}  // namespace vantle::js::detail
