// Internal: the frame of every Realm method that runs script, shared by the files that
// implement Realm.
#pragma once

#include <optional>
#include <utility>

#include <jsapi.h>

#include "base/error.h"
#include "platform/js/errors.h"
#include "platform/js/realm.h"
#include "platform/js/runtime.h"

namespace vantle::js {

namespace detail {
// The class of every global a realm makes.
extern const JSClass kGlobalClass;
}  // namespace detail

class Realm::Scope {
 public:
  explicit Scope(Realm& realm)
      : realm_(realm),
        enter_(realm.cx_, realm.global_),
        rt_(*detail::Runtime::Of(realm.cx_)),
        outermost_(rt_.Enter() == 1) {}
  ~Scope() { rt_.Leave(); }
  Scope(const Scope&) = delete;
  Scope& operator=(const Scope&) = delete;

  // ok is the JSAPI outcome of the script part. Like a script's completion, the outermost call
  // then runs the promise jobs the script queued (also after a throw, as an event loop would).
  // A promise left rejected with no handler once they have run fails the call as a throw
  // would: the script's work did not all succeed.
  base::Status Finish(bool ok) {
    std::optional<base::Error> err;
    if (!ok) err = TakeError(realm_.cx_);
    if (outermost_ && !realm_.Interrupted()) {
      if (!rt_.DrainJobs()) {
        if (!err) err = ErrInterrupted;
      } else if (rt_.TakeUnhandledRejection()) {
        base::Error rejected = TakeError(realm_.cx_);
        if (!err) err = std::move(rejected);
      }
    }
    if (err) return std::unexpected(std::move(*err));
    return base::Ok();
  }

 private:
  Realm& realm_;
  JSAutoRealm enter_;
  detail::Runtime& rt_;
  bool outermost_;
};

}  // namespace vantle::js
