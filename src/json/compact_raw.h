// Raw JSON text written compactly, as the writer writes values: whitespace outside strings
// dropped, and inside strings the writer's HTML-safe escapes (<, >, &, U+2028, U+2029).
#pragma once

#include <string>
#include <string_view>

namespace vantle::json {

// The text is not checked: it is taken to be JSON already.
std::string CompactRaw(std::string_view raw);

}  // namespace vantle::json
