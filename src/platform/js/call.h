// Work handed to an interpreter thread: a callable run against a Realm, with a typed result.
#pragma once

#include <expected>
#include <functional>
#include <future>
#include <memory>
#include <type_traits>
#include <utility>

#include "base/error.h"
#include "platform/js/realm.h"

namespace vantle::js {

namespace detail {

// The error for the exception being handled (call only inside a catch block).
base::Error ErrorFromCurrentException() noexcept;

// One unit of work. Exactly one of run and fail is called, on the interpreter thread.
struct Call {
  std::move_only_function<void(Realm&)> run;
  std::move_only_function<void(base::Error)> fail;
};

template <class F>
using JobResult = std::invoke_result_t<F&, Realm&>;

// Wraps job into a Call whose outcome lands in the returned future. An exception from the job
// becomes an error result: exceptions never leave the interpreter thread.
template <class F, class R = JobResult<F>>
std::pair<Call, std::future<R>> MakeCall(F job) {
  static_assert(std::is_constructible_v<R, std::unexpected<base::Error>>,
                "a job returns base::Result<T> or base::Status");
  auto promise = std::make_shared<std::promise<R>>();
  std::future<R> future = promise->get_future();
  Call call{
      [promise, job = std::move(job)](Realm& realm) mutable {
        try {
          promise->set_value(job(realm));
        } catch (...) {
          promise->set_value(R(std::unexpected(ErrorFromCurrentException())));
        }
      },
      [promise](base::Error err) { promise->set_value(R(std::unexpected(std::move(err)))); },
  };
  return {std::move(call), std::move(future)};
}

}  // namespace detail
}  // namespace vantle::js
