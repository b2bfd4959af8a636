// Strict JSON reading (RFC 8259) into json::Value.
#pragma once

#include <cstddef>
#include <string_view>

#include "base/error.h"
#include "json/depth.h"
#include "json/value.h"

namespace vantle::json {

// The detail carried by a syntax error (base::As<SyntaxError>): how many bytes had been read
// when the error was found, the offending byte included.
struct SyntaxError {
  size_t offset;
};

// Parses one JSON value with optional white space around it; anything after it is an error.
// Numbers become doubles rounded as strtod does (a number too large for a double is an error,
// one too small becomes 0). Objects come back as generic objects: of duplicate keys the last
// wins. Invalid UTF-8 and unpaired surrogate escapes in strings become U+FFFD. Error texts
// follow Go's encoding/json ("unexpected end of JSON input", "invalid character 'x' looking
// for beginning of value", ...).
base::Result<Value> Parse(std::string_view text);

}  // namespace vantle::json
