// The design API, in the order every run defines it on its interpreter after the globals
// document and currentPage. Each group of functions adds its entries here.
#include "execute/pages_api.h"
#include "execute/runtime.h"

namespace vantle::execute {

const std::vector<apiFunction>& designAPI() {
  static const std::vector<apiFunction> table = [] {
    std::vector<apiFunction> all;
    auto add = [&all](std::vector<apiFunction> group) {
      for (apiFunction& fn : group) all.push_back(std::move(fn));
    };
    add(pagesAPI());
    return all;
  }();
  return table;
}

}  // namespace vantle::execute
