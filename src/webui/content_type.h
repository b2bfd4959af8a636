// Content types of served files: by extension first, else by the first bytes.
#pragma once

#include <string>
#include <string_view>

namespace vantle::webui {

// The content type for a file of this name and content. Known extensions win; otherwise the
// first bytes decide (common picture formats, HTML, UTF-8 text), and anything else is
// "application/octet-stream".
std::string ContentType(std::string_view name, std::string_view data);

}  // namespace vantle::webui
