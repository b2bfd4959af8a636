// Answers of the HTTP API: JSON values followed by a newline, errors as {"error": message}, and
// the mapping from named errors to statuses.
#pragma once

#include <span>
#include <string_view>

#include <httplib.h>

#include "base/error.h"
#include "json/value.h"

namespace vantle::api {

// Sets Content-Type "application/json", the status, and the body: v as JSON text (strings with
// "<", ">", "&", U+2028 and U+2029 escaped, generic objects in sorted key order) and "\n".
// A value that cannot be encoded (NaN) answers 500 {"error": "encode response"} instead.
void writeJSON(httplib::Response& res, int status, const json::Value& v);

// {"error": message} with the given status.
void writeError(httplib::Response& res, int status, std::string_view message);

// One row of an error-to-status table: a named error and the status it maps to.
struct ErrorStatus {
  const base::Error* err;
  int status;
};

// The status of the first row whose named error err is or wraps (base::Is, never the text),
// else fallback.
int StatusFor(const base::Error& err, std::span<const ErrorStatus> table, int fallback = 500);

}  // namespace vantle::api
