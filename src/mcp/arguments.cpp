/*
 * Turns the raw text of a call's arguments into a JSON object, reads single members from it, and
 * builds and applies the schemas that describe such objects. Parse reports bad input as an
 * rpcError, while Text and Flag never fail and fall back to an empty value. A caller that must
 * tell a wrong type from a missing member therefore needs typeMismatch, which walks a value and
 * its schema side by side.
 */
#include "mcp/arguments.h"

#include "base/strings.h"
#include "json/parse.h"

namespace vantle::mcp {

std::expected<arguments, rpcError> arguments::Parse(std::string_view raw) {
  arguments a;
  // Blank text, like a JSON null below, counts as a call without arguments and is not an error.
  if (base::TrimSpace(raw).empty()) return a;
  auto parsed = json::Parse(raw);
  if (!parsed) {
    return std::unexpected(rpcError{kInvalidParams, "invalid arguments: " + parsed.error().Text()});
  }
  if (parsed->IsNull()) return a;
  if (!parsed->IsObject()) {
    // Null and objects are already handled, so what is left after these three tests is a bool.
    std::string_view kind = parsed->IsArray()    ? "array"
                            : parsed->IsString() ? "string"
                            : parsed->IsNumber() ? "number"
                                                 : "bool";
    return std::unexpected(rpcError{
        kInvalidParams,
        "invalid arguments: json: cannot unmarshal " + std::string(kind) + " into an object"});
  }
  a.obj_ = std::move(*parsed);
  return a;
}

// A missing member and one of another type both give an empty string.
std::string arguments::Text(std::string_view key) const {
  const json::Value* v = obj_.Find(key);
  return v != nullptr && v->IsString() ? v->AsString() : std::string();
}

bool arguments::Flag(std::string_view key) const {
  const json::Value* v = obj_.Find(key);
  return v != nullptr && v->IsBool() && v->AsBool();
}

namespace {

bool hasType(const json::Value& v, std::string_view type) {
  if (type == "string") return v.IsString();
  if (type == "boolean") return v.IsBool();
  if (type == "object") return v.IsObject();
  if (type == "array") return v.IsArray();
  if (type == "number" || type == "integer") return v.IsNumber();
  // A type name not listed here accepts any value.
  return true;
}

std::string_view article(std::string_view type) {
  return type == "object" || type == "array" || type == "integer" ? "an" : "a";
}

// Goes depth first and returns the first mismatch, with where as the path so far. For
// {"tags":["a",5]} and a schema of string items, the path grows from "tags" to "tags[1]", giving
// "tags[1] must be a string".
std::optional<std::string> mismatchAt(const json::Value& v, const json::Value& schema,
                                      const std::string& where) {
  // Null passes at any depth, and so does any value whose schema is absent or not an object, such
  // as a plain true for "additionalProperties".
  if (v.IsNull() || !schema.IsObject()) return std::nullopt;
  const std::string type = schema.Get("type").AsString();
  if (!type.empty() && !hasType(v, type)) {
    return (where.empty() ? std::string("the arguments") : where) + " must be " +
           std::string(article(type)) + " " + (type == "boolean" ? "boolean" : type);
  }
  if (v.IsArray()) {
    const json::Value items = schema.Get("items");
    for (size_t i = 0; i < v.Size(); ++i) {
      if (auto m = mismatchAt(v.At(i), items, where + "[" + std::to_string(i) + "]")) return m;
    }
  } else if (v.IsObject()) {
    const json::Value props = schema.Get("properties");
    const json::Value more = schema.Get("additionalProperties");
    for (const auto& [key, member] : v.Members()) {
      const std::string at = where.empty() ? key : where + "." + key;
      // A member's own schema wins; "additionalProperties" applies only to keys that "properties"
      // does not list.
      const json::Value* own = props.IsObject() ? props.Find(key) : nullptr;
      if (auto m = mismatchAt(member, own != nullptr ? *own : more, at)) return m;
    }
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> typeMismatch(const json::Value& value, const json::Value& schema) {
  return mismatchAt(value, schema, "");
}

json::Value property(std::string_view type, std::string_view description) {
  json::Value p = json::Value::Object();
  p.Set("type", type);
  p.Set("description", description);
  return p;
}

json::Value objectSchema(std::initializer_list<std::pair<std::string_view, json::Value>> props,
                         std::initializer_list<std::string_view> required) {
  json::Value properties = json::Value::Object();
  for (const auto& [name, schema] : props) properties.Set(name, schema);
  json::Value s = json::Value::Object();
  s.Set("type", "object");
  s.Set("properties", properties);
  // With no required names the member is left out rather than written as an empty array.
  if (required.size() > 0) {
    json::Value req = json::Value::Array();
    for (std::string_view r : required) req.Push(json::Value(r));
    s.Set("required", req);
  }
  return s;
}

}  // namespace vantle::mcp
