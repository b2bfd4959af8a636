#include "icons/lookup.h"

#include <map>
#include <mutex>
#include <string>
#include <utility>

#include "base/gofmt.h"
#include "icons/lookup_testing.h"

namespace vantle::icons {
namespace {

std::mutex mu;
// (library key, name) → icon.
std::map<std::pair<std::string, std::string>, Icon, std::less<>>& registered() {
  static std::map<std::pair<std::string, std::string>, Icon, std::less<>> icons;
  return icons;
}

}  // namespace

base::Result<Icon> Lookup(std::string_view library, std::string_view name, double /*weight*/) {
  const std::string key(library.empty() ? DefaultLibrary : library);
  {
    std::lock_guard lock(mu);
    auto& icons = registered();
    if (auto it = icons.find(std::pair{key, std::string(name)}); it != icons.end()) {
      return it->second;
    }
  }
  return base::Fail(
      base::Errorw(ErrNotFound, "{}: {} in {}", ErrNotFound, base::Quote(name), key));
}

namespace testing {

void Register(Icon icon) {
  if (icon.Library.empty()) icon.Library = DefaultLibrary;
  std::lock_guard lock(mu);
  registered()[{icon.Library, icon.Name}] = std::move(icon);
}

void Reset() {
  std::lock_guard lock(mu);
  registered().clear();
}

}  // namespace testing

}  // namespace vantle::icons
