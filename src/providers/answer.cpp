/*
 * Turns a JSON answer into an object and reads members of a wanted type from it. The getters share
 * one lookup, which treats an absent or null member as empty and records a member of another type
 * as an error. A mismatch doesn't interrupt reading, so a caller can read what it needs from one
 * or more objects and check for an error once at the end.
 */
#include "providers/answer.h"

#include "json/parse.h"

namespace vantle::providers {

base::Result<json::Value> parseAnswer(std::string_view body) {
  json::Value v = TRY(json::Parse(body));
  if (v.IsNull()) return json::Value::Object();
  if (!v.IsObject()) {
    return base::Failf("json: cannot unmarshal {} into an answer object", json::KindName(v));
  }
  return v;
}

// The pointer leads into obj, so it must not be used after obj changes or goes away.
const json::Value* Fields::find(const json::Value& obj, std::string_view key, json::Type want,
                                std::string_view typeName) {
  const json::Value* v = obj.Find(key);
  if (v == nullptr || v->IsNull()) return nullptr;
  if (v->type() != want) {
    // Later mismatches also read as empty but don't replace the error: a wrong "url" followed by a
    // wrong "size" reports "url".
    if (!err_) {
      err_ = base::Errorf("json: cannot unmarshal {} into field {} of type {}", json::KindName(*v),
                          key, typeName);
    }
    return nullptr;
  }
  return v;
}

std::string Fields::Str(const json::Value& obj, std::string_view key) {
  const json::Value* v = find(obj, key, json::Type::String, "string");
  return v ? v->AsString() : std::string();
}

double Fields::Num(const json::Value& obj, std::string_view key) {
  const json::Value* v = find(obj, key, json::Type::Number, "number");
  return v ? v->AsNumber() : 0;
}

bool Fields::Bool(const json::Value& obj, std::string_view key) {
  const json::Value* v = find(obj, key, json::Type::Bool, "bool");
  return v ? v->AsBool() : false;
}

json::Value Fields::Obj(const json::Value& obj, std::string_view key) {
  const json::Value* v = find(obj, key, json::Type::Object, "object");
  return v ? *v : json::Value();
}

std::vector<json::Value> Fields::Arr(const json::Value& obj, std::string_view key) {
  const json::Value* v = find(obj, key, json::Type::Array, "array");
  return v ? v->Items() : std::vector<json::Value>{};
}

base::Status Fields::Status() const {
  if (err_) return base::Fail(*err_);
  return base::Ok();
}

}  // namespace vantle::providers
