// Which image addresses an imported page may leave in a design. Only http, https and data URLs
// are kept: a javascript:, file: or any other scheme is dropped, so a design never carries an
// address that runs code or reads local files when it is shown or exported.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vantle::execute {

// The address to keep for an image's src, or nothing. Tabs and line breaks are removed and
// control characters and blanks trimmed first, as browsers do. A relative address is resolved
// against pageURL; without a page address (HTML passed as text) it is dropped.
std::optional<std::string> importedImageURL(std::string_view src, std::string_view pageURL);

}  // namespace vantle::execute
