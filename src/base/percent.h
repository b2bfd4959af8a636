// Percent escapes in URL paths ("%2F" → "/"), as url.PathUnescape reads them: "+" stays a plus.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vantle::base {

// s with every "%XY" decoded; nothing when a "%" is not followed by two hex digits.
std::optional<std::string> PathUnescape(std::string_view s);

}  // namespace vantle::base
