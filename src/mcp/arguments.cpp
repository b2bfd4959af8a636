#include "mcp/arguments.h"

#include "base/strings.h"
#include "json/parse.h"

namespace vantle::mcp {

std::expected<arguments, rpcError> arguments::Parse(std::string_view raw) {
  arguments a;
  if (base::TrimSpace(raw).empty()) return a;
  auto parsed = json::Parse(raw);
  if (!parsed) {
    return std::unexpected(rpcError{kInvalidParams, "invalid arguments: " + parsed.error().Text()});
  }
  if (parsed->IsNull()) return a;
  if (!parsed->IsObject()) {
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

std::string arguments::Text(std::string_view key) const {
  const json::Value* v = obj_.Find(key);
  return v != nullptr && v->IsString() ? v->AsString() : std::string();
}

bool arguments::Flag(std::string_view key) const {
  const json::Value* v = obj_.Find(key);
  return v != nullptr && v->IsBool() && v->AsBool();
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
  if (required.size() > 0) {
    json::Value req = json::Value::Array();
    for (std::string_view r : required) req.Push(json::Value(r));
    s.Set("required", req);
  }
  return s;
}

}  // namespace vantle::mcp
