// Preparer: the set-up a kind of job needs in its global, done before the job asks for it.
//
// A job that names a preparer (Pool::Submit) starts on a global the preparer has already set
// up: after each such job, its interpreter thread prepares the next global with the same
// preparer while the caller goes on with the answer. A thread keeps one prepared global, so a
// job naming another preparer, or none, gets a plain fresh global (set up inline first when it
// names a preparer). Every job still starts on a global no script has run in: a preparer runs
// only the host's own set-up, never user code.
//
// Host functions defined by a preparer exist before the run that calls them, so they must not
// capture that run's state: the job binds it to the realm (Realm::BindRunState) before running
// anything, and the functions find it there at call time.
#pragma once

#include "base/error.h"

namespace vantle::js {

class Realm;

class Preparer {
 public:
  virtual ~Preparer() = default;
  // Sets up realm's fresh global. Runs on an interpreter thread, either between jobs or at the
  // start of a job that found no global prepared for it; a failure there fails the job. The
  // preparer must not keep realm.
  virtual base::Status Prepare(Realm& realm) const = 0;
};

}  // namespace vantle::js
