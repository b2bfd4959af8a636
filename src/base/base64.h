// Standard Base64 (RFC 4648 alphabet with "+" and "/"): data URLs, and the image and PDF bytes
// the browser sends.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vantle::base {

// The bytes of standard Base64 text (padding optional); nothing when the text is not Base64.
std::optional<std::string> DecodeBase64(std::string_view text);

// Standard Base64 with padding.
std::string EncodeBase64(std::string_view data);

}  // namespace vantle::base
