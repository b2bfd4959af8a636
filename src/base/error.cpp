/*
 * Builds errors as shared nodes: a builder fills a fresh Impl while it is still mutable, then
 * freezes it behind a pointer to const. Copies of an Error share that node, whose address is the
 * identity Is compares through the tree of causes.
 */
#include "base/error.h"

namespace vantle::base {

Error::Error(std::string text) {
  auto impl = std::make_shared<Impl>();
  impl->text = std::move(text);
  impl_ = std::move(impl);
}

Error Wrap(std::string_view prefix, const Error& cause) {
  auto impl = std::make_shared<Error::Impl>();
  impl->text.reserve(prefix.size() + 2 + cause.Text().size());
  impl->text.append(prefix).append(": ").append(cause.Text());
  impl->causes.push_back(cause);
  return Error(std::shared_ptr<const Error::Impl>(std::move(impl)));
}

Error Join(std::vector<Error> errs) {
  auto impl = std::make_shared<Error::Impl>();
  for (size_t i = 0; i < errs.size(); ++i) {
    if (i > 0) impl->text.push_back('\n');
    impl->text.append(errs[i].Text());
  }
  // Moved after the loop, which still reads the texts from errs.
  impl->causes = std::move(errs);
  return Error(std::shared_ptr<const Error::Impl>(std::move(impl)));
}

bool Is(const Error& err, const Error& target) {
  if (err.SameAs(target)) return true;
  for (const Error& c : err.Causes()) {
    if (Is(c, target)) return true;
  }
  return false;
}

}  // namespace vantle::base
