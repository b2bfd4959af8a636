// One call from the page to the desktop program: a command name with either named JSON
// arguments or a raw byte body with request headers, and what a command answers.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "desktop/commands/body_file.h"
#include "json/value.h"

namespace vantle::desktop::commands {

// A raw body that has not been read yet. The window hands it on unread, so that a large body is
// read on the job thread of the command that takes it, never on the event loop.
class BodyReader {
 public:
  virtual ~BodyReader() = default;
  // The body's length as the request declared it, when it did.
  virtual std::optional<uint64_t> DeclaredLength() const = 0;
  // Reads up to size bytes into buf: how many were read (0 at the end), or why reading failed.
  virtual std::expected<size_t, std::string> Read(char* buf, size_t size) = 0;
};

// A raw body and the request's headers (names in lower case).
struct RawBody {
  std::string bytes;
  std::vector<std::pair<std::string, std::string>> headers;
  // When set, the body is still to be read from here and bytes is empty.
  std::shared_ptr<BodyReader> reader = nullptr;
  // When set, the body is this file's bytes (an upload that came in parts), bytes is empty and
  // there is no reader.
  std::shared_ptr<BodyFile> file = nullptr;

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
