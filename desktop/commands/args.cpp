/*
 * Turns one named argument of a call into a typed value or a finished error text. Each reader gets
 * its value through lookup, which refuses raw bodies and missing keys, then checks the JSON type
 * and has invalid wrap the reason. Nothing is converted between types: the string "true" is no
 * boolean.
 */
#include "desktop/commands/args.h"

#include <fmt/format.h>

#include "json/write.h"

namespace vantle::desktop::commands {

// The comparison is exact, so name must be given in lower case. The view points into headers and
// is valid only while this body keeps them unchanged.
std::optional<std::string_view> RawBody::Header(std::string_view name) const {
  for (const auto& [k, v] : headers) {
    if (k == name) return v;
  }
  return std::nullopt;
}

namespace {

// For example, "enabled" given as the string "yes" to set_editor_menus reads: invalid args
// `enabled` for command `set_editor_menus`: invalid type: string "yes", expected a boolean.
std::string invalid(const Call& call, std::string_view key, std::string_view reason) {
  return fmt::format("invalid args `{}` for command `{}`: {}", key, call.name, reason);
}

// How the reader names a value it did not expect.
std::string describe(const json::Value& v) {
  switch (v.type()) {
    case json::Type::Null: return "null";
    case json::Type::Bool: return fmt::format("boolean `{}`", v.AsBool());
    case json::Type::Number: {
      auto text = json::Write(v);
      return fmt::format("number `{}`", text ? *text : std::string("?"));
    }
    case json::Type::String: {
      // The JSON writer adds the quotes and escapes, so the format has no backticks here; a value
      // it cannot write shows as "?".
      auto text = json::Write(v);
      return fmt::format("string {}", text ? *text : std::string("?"));
    }
    case json::Type::Object: return "map";
    case json::Type::Array: return "sequence";
  }
  return "value";
}

// The value under key, or the reason it cannot be read.
std::expected<json::Value, std::string> lookup(const Call& call, std::string_view key) {
  if (std::holds_alternative<RawBody>(call.payload)) {
    return std::unexpected(invalid(
        call, key,
        fmt::format("command {} expected a value for key {} but the IPC call used a bytes payload",
                    call.name, key)));
  }
  const json::Value& args = std::get<json::Value>(call.payload);
  // A payload that is no object is reported as a missing key. A key holding null is found, and
  // fails later on its type instead.
  const json::Value* v = args.IsObject() ? args.Find(key) : nullptr;
  if (v == nullptr) {
    return std::unexpected(
        invalid(call, key, fmt::format("command {} missing required key {}", call.name, key)));
  }
  return *v;
}

}  // namespace

Arg<std::string> ReadString(const Call& call, std::string_view key) {
  auto v = lookup(call, key);
  if (!v) return std::unexpected(v.error());
  if (!v->IsString()) {
    return std::unexpected(
        invalid(call, key, fmt::format("invalid type: {}, expected a string", describe(*v))));
  }
  return v->AsString();
}

Arg<std::optional<std::string>> ReadOptionalString(const Call& call, std::string_view key) {
  // Absence and null are settled here because ReadString refuses both. A raw body skips this
  // block, so ReadString reports the bytes payload rather than the argument passing as left out.
  if (const auto* args = std::get_if<json::Value>(&call.payload)) {
    const json::Value* v = args->IsObject() ? args->Find(key) : nullptr;
    if (v == nullptr || v->IsNull()) return std::nullopt;
  }
  auto s = ReadString(call, key);
  if (!s) return std::unexpected(s.error());
  return std::move(*s);
}

Arg<bool> ReadBool(const Call& call, std::string_view key) {
  auto v = lookup(call, key);
  if (!v) return std::unexpected(v.error());
  if (!v->IsBool()) {
    return std::unexpected(
        invalid(call, key, fmt::format("invalid type: {}, expected a boolean", describe(*v))));
  }
  return v->AsBool();
}

Arg<project_files::SaveKind> ReadKind(const Call& call, std::string_view key) {
  auto v = lookup(call, key);
  if (!v) return std::unexpected(v.error());
  // Both errors below list the accepted names, so the list is built from the table first and
  // follows it when a kind is added.
  std::string names;
  for (const auto& info : project_files::kSaveKinds) {
    if (!names.empty()) names += ", ";
    names += fmt::format("`{}`", info.name);
  }
  if (!v->IsString()) {
    return std::unexpected(invalid(
        call, key, fmt::format("invalid type: {}, expected one of {}", describe(*v), names)));
  }
  auto kind = project_files::SaveKindNamed(v->AsString());
  if (!kind) {
    return std::unexpected(invalid(
        call, key, fmt::format("unknown variant `{}`, expected one of {}", v->AsString(), names)));
  }
  return *kind;
}

}  // namespace vantle::desktop::commands
