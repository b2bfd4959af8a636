// Reading a tool's arguments and writing its input schema; shared by the tool code only.
#pragma once

#include <expected>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "json/value.h"
#include "mcp/server.h"

namespace vantle::mcp {

// A tool's arguments object. Absent arguments and null count as an empty object.
class arguments {
 public:
  // -32602 "invalid arguments: ..." when raw is present and not a JSON object.
  static std::expected<arguments, rpcError> Parse(std::string_view raw);

  // The member when it is a JSON string, else "".
  std::string Text(std::string_view key) const;
  // True only for JSON true.
  bool Flag(std::string_view key) const;
  // The member, or nullptr when absent.
  const json::Value* Find(std::string_view key) const { return obj_.Find(key); }
  // The whole arguments object.
  const json::Value& Object() const { return obj_; }

 private:
  json::Value obj_ = json::Value::Object();
};

// Where value breaks the types its input schema gives ("path must be a string",
// "edits[0].find must be a string"); nothing when it keeps them. Only "type", "properties",
// "items" and "additionalProperties" are read; a member that is absent or null is left to the
// tool, which reads it as absent.
std::optional<std::string> typeMismatch(const json::Value& value, const json::Value& schema);

// {"type": type, "description": description}.
json::Value property(std::string_view type, std::string_view description);
// {"type": "object", "properties": {...}, "required": [...]} ("required" only when non-empty).
json::Value objectSchema(std::initializer_list<std::pair<std::string_view, json::Value>> props,
                         std::initializer_list<std::string_view> required);

}  // namespace vantle::mcp
