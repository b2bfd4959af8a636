// Errors are values. An Error carries its text, the errors it wraps and, optionally, a typed
// detail. Named errors ("sentinels") are ordinary Errors compared by identity: Is walks the wrap
// chain looking for the very same value, so two errors with equal texts are still different.
#pragma once

#include <any>
#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/format.h>

namespace vantle::base {

class Error {
 public:
  // A new error with this text and nothing wrapped. Use it for sentinels too:
  //   inline const base::Error ErrNoNode{"node not found"};
  explicit Error(std::string text);

  // The full text, causes included ("autosave: write x: permission denied").
  const std::string& Text() const { return impl_->text; }
  // Same as Text(); reads naturally in formatting code.
  const std::string& what() const { return impl_->text; }

  // The errors this one wraps directly: none, one (Wrap) or several (Join).
  const std::vector<Error>& Causes() const { return impl_->causes; }

  // Identity: true when both handles are the very same error value.
  bool SameAs(const Error& other) const { return impl_ == other.impl_; }

  // An error that carries a typed detail, found later with As<T>. The text is the error's text.
  template <class T>
  static Error WithDetail(std::string text, T detail, std::vector<Error> causes = {}) {
    auto impl = std::make_shared<Impl>();
    impl->text = std::move(text);
    impl->causes = std::move(causes);
    impl->detail = std::move(detail);
    return Error(std::shared_ptr<const Impl>(std::move(impl)));
  }

  // The detail of this error itself (not of its causes), or nullptr.
  template <class T>
  const T* Detail() const {
    return std::any_cast<T>(&impl_->detail);
  }

 private:
  struct Impl {
    std::string text;
    std::vector<Error> causes;
    std::any detail;
  };
  Error(std::shared_ptr<const Impl> impl) : impl_(std::move(impl)) {}
  std::shared_ptr<const Impl> impl_;

  friend Error Wrap(std::string_view prefix, const Error& cause);
  template <class... Args>
  friend Error Errorw(const Error& cause, fmt::format_string<Args...> f, Args&&... args);
  friend Error Join(std::vector<Error> errs);
};

// "prefix: <cause text>", wrapping cause so that Is and As see through it.
Error Wrap(std::string_view prefix, const Error& cause);

// Wrap with a formatted prefix: Wrapf(err, "write {}", path) gives "write <path>: <cause>".
template <class... Args>
Error Wrapf(const Error& cause, fmt::format_string<Args...> f, Args&&... args) {
  return Wrap(fmt::format(f, std::forward<Args>(args)...), cause);
}

// A new error with a formatted text and nothing wrapped.
template <class... Args>
Error Errorf(fmt::format_string<Args...> f, Args&&... args) {
  return Error(fmt::format(f, std::forward<Args>(args)...));
}

// A new error with a formatted text that wraps cause, as Go's fmt.Errorf with %w does when the
// cause's text is not simply the suffix: Errorw(ErrBadStyle, "{}: {}", ErrBadStyle, detail)
// gives "invalid text style: <detail>" and still satisfies Is(err, ErrBadStyle).
template <class... Args>
Error Errorw(const Error& cause, fmt::format_string<Args...> f, Args&&... args);

// Several errors as one: the texts joined by newlines; Is and As search every one.
Error Join(std::vector<Error> errs);

template <class... Args>
Error Errorw(const Error& cause, fmt::format_string<Args...> f, Args&&... args) {
  auto impl = std::make_shared<Error::Impl>();
  impl->text = fmt::format(f, std::forward<Args>(args)...);
  impl->causes.push_back(cause);
  return Error(std::shared_ptr<const Error::Impl>(std::move(impl)));
}

// True when err or anything it wraps is the very same value as target.
bool Is(const Error& err, const Error& target);

// The first detail of type T found in err or its wrap chain (depth first), or nullptr.
template <class T>
const T* As(const Error& err) {
  if (const T* d = err.Detail<T>()) return d;
  for (const Error& c : err.Causes()) {
    if (const T* d = As<T>(c)) return d;
  }
  return nullptr;
}

// A Result or Status that is dropped is almost always a failure nobody looks at, so both are
// [[nodiscard]]; a call whose failure truly does not matter says so with a (void) cast and why.
template <class T>
class [[nodiscard]] Result : public std::expected<T, Error> {
 public:
  using std::expected<T, Error>::expected;
  using std::expected<T, Error>::operator=;
  Result(std::expected<T, Error> e) : std::expected<T, Error>(std::move(e)) {}
};

class [[nodiscard]] Status : public std::expected<void, Error> {
 public:
  using std::expected<void, Error>::expected;
  using std::expected<void, Error>::operator=;
  Status(std::expected<void, Error> e) : std::expected<void, Error>(std::move(e)) {}
};

// Failure values for returning from a function that yields a Result.
inline std::unexpected<Error> Fail(Error err) { return std::unexpected<Error>(std::move(err)); }
inline std::unexpected<Error> Fail(std::string text) { return Fail(Error(std::move(text))); }
template <class... Args>
std::unexpected<Error> Failf(fmt::format_string<Args...> f, Args&&... args) {
  return Fail(Error(fmt::format(f, std::forward<Args>(args)...)));
}

// The success value of a Status.
inline Status Ok() { return {}; }

}  // namespace vantle::base

// TRY(expr): evaluates a Result; on failure returns its error from the enclosing function, else
// yields the value (nothing for a Status). TRY_WRAP adds a prefix to the error on the way out.
#define TRY(expr)                                                                \
  ({                                                                             \
    auto&& vantle_try_r_ = (expr);                                               \
    if (!vantle_try_r_) return std::unexpected(std::move(vantle_try_r_).error()); \
    std::move(vantle_try_r_).value();                                            \
  })

#define TRY_WRAP(prefix, expr)                                                        \
  ({                                                                                  \
    auto&& vantle_try_r_ = (expr);                                                    \
    if (!vantle_try_r_)                                                               \
      return std::unexpected(::vantle::base::Wrap((prefix), vantle_try_r_.error()));  \
    std::move(vantle_try_r_).value();                                                 \
  })

template <>
struct fmt::formatter<vantle::base::Error> : fmt::formatter<std::string_view> {
  auto format(const vantle::base::Error& e, fmt::format_context& ctx) const {
    return fmt::formatter<std::string_view>::format(e.Text(), ctx);
  }
};
