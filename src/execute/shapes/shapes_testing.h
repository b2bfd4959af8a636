// Test helper: an id maker as a writer hands one out, a prefix and a running number.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "execute/paint/markup.h"

namespace vantle::execute::testing {

struct ids {
  int next = 0;
  std::vector<std::string> asked;  // the prefixes, in the order asked
  idMaker maker() {
    return [this](std::string_view prefix) {
      asked.emplace_back(prefix);
      return fmt::format("{}{}", prefix, ++next);
    };
  }
};

}  // namespace vantle::execute::testing
