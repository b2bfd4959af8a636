/*
 * Writes the API's JSON answers and maps errors to statuses. writeError builds its body with
 * json::AppendString instead of going through writeJSON, which falls back on it when encoding
 * fails; the two therefore cannot call each other in a loop.
 */
#include "api/respond.h"

#include "json/write.h"

namespace vantle::api {

void writeJSON(httplib::Response& res, int status, const json::Value& v) {
  base::Result<std::string> text = json::Write(v);
  if (!text) {
    writeError(res, 500, "encode response");
    return;
  }
  text->push_back('\n');
  res.status = status;
  res.set_content(std::move(*text), "application/json");
}

void writeError(httplib::Response& res, int status, std::string_view message) {
  std::string body = "{\"error\":";
  json::AppendString(body, message);
  body += "}\n";
  res.status = status;
  res.set_content(std::move(body), "application/json");
}

int StatusFor(const base::Error& err, std::span<const ErrorStatus> table, int fallback) {
  for (const ErrorStatus& row : table) {
    // Rows with a null err are skipped.
    if (row.err && base::Is(err, *row.err)) return row.status;
  }
  return fallback;
}

}  // namespace vantle::api
