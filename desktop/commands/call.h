// One call from the page to the desktop program: a command name with either named JSON
// arguments or a raw byte body with request headers, and what a command answers.
#pragma once

#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "json/value.h"

namespace vantle::desktop::commands {

// A raw body and the request's headers (names in lower case).
struct RawBody {
  std::string bytes;
  std::vector<std::pair<std::string, std::string>> headers;

  // The first header of this (lower-case) name.
  std::optional<std::string_view> Header(std::string_view name) const;
};

struct Call {
  std::string name;
  // Named arguments (an object; anything else counts as no arguments), or a raw body.
  std::variant<json::Value, RawBody> payload;
};

// A command's answer: one JSON value, or an error text for the user.
using Outcome = std::expected<json::Value, std::string>;
// Answers one call. The dispatcher calls it exactly once per recognised call, on the thread that
// handed the call in (the event loop).
using Answer = std::function<void(Outcome)>;

}  // namespace vantle::desktop::commands
