// Adding one rule to "permissions"."allow" of Antigravity's user settings file. The file is the
// user's own: every other member keeps its value exactly as written (numbers keep their digits,
// nested objects their member order); only the file's layout is renewed.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"

namespace vantle::agent {

// The rule that lets Antigravity call every tool of the daemon's tool server.
inline constexpr std::string_view agyAllowRule = "mcp(vantle/*)";

// The settings text with rule appended to "permissions"."allow": members sorted at the top
// level and inside "permissions", two-space indentation, a final line feed. Nothing when the
// list already holds the rule. Fails, changing nothing, when the text is not a JSON object
// (null counts as empty), "permissions" is not an object or "allow" is not a list of texts.
base::Result<std::optional<std::string>> settingsWithRule(std::string_view text,
                                                          std::string_view rule);

// JSON text without insignificant white space, with "<", ">", "&", U+2028 and U+2029 inside
// strings escaped; other bytes stay as they are. text must be valid JSON.
std::string compactJSON(std::string_view text);

// Compact JSON text laid out with two spaces per level, "key": value, and empty containers
// kept as {} and [].
std::string indentJSON(std::string_view compact);

}  // namespace vantle::agent
