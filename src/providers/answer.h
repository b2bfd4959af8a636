// Reading the JSON answers of the services: the members a call uses, with a member of the wrong
// kind reported as a decoding error (a member that is absent or null reads as empty).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "json/value.h"

namespace vantle::providers {

// The answer parsed; it must be an object (or null, which reads as an empty one).
base::Result<json::Value> parseAnswer(std::string_view body);

// Reads members, keeping the first one of an unexpected kind as the error
// ("json: cannot unmarshal number into field url of type string").
class Fields {
 public:
  std::string Str(const json::Value& obj, std::string_view key);
  double Num(const json::Value& obj, std::string_view key);
  bool Bool(const json::Value& obj, std::string_view key);
  // The member when it is an object, else null.
  json::Value Obj(const json::Value& obj, std::string_view key);
  // The member's items when it is an array, else none.
  std::vector<json::Value> Arr(const json::Value& obj, std::string_view key);

  // The first mismatch, if any.
  const std::optional<base::Error>& Err() const { return err_; }
  base::Status Status() const;

 private:
  const json::Value* find(const json::Value& obj, std::string_view key, json::Type want,
                          std::string_view typeName);
  std::optional<base::Error> err_;
};

}  // namespace vantle::providers
