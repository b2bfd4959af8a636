// One HTTP exchange with an image service, as every call of this component makes it (the
// streamed Anthropic answer aside), and the address helpers they share.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/context.h"
#include "base/error.h"
#include "json/value.h"
#include "netguard/client.h"
#include "providers/clients.h"

namespace vantle::providers {

inline constexpr std::string_view kUserAgent = "vantle/0.1";

// The parts of an absolute address that errors and display names quote.
struct URLParts {
  std::string host;  // with the port when the address names one
  std::string path;  // percent escapes decoded; without the query
};
// Nothing when the address has no "scheme://" start.
std::optional<URLParts> splitURL(std::string_view url);

// A text as one value of a query (form encoding: letters, digits and "-_.~" stay, a blank
// becomes "+", every other byte "%XX").
std::string queryEscape(std::string_view s);

// Sends req with http and returns the answer body, at most kMaxAnswer bytes (a longer body is
// cut there without an error). A missing "User-Agent" becomes "vantle/0.1". Errors: "request
// <host>: <cause>" when no answer arrives (cancellation and time-outs included), "read response:
// <cause>" when the body breaks off; a status of 300 or above gives "<METHOD> <path> returned
// <status>: <body trimmed, at most 500 bytes>", wrapping ErrNoCredit for 402.
base::Result<std::string> doRequest(const base::Context& ctx, const netguard::Client& http,
                                    netguard::Request req);

// POSTs body as JSON (generic objects with their members in key order) to url with the
// services' client, "Content-Type: application/json" and then the extra headers, through
// doRequest. Error: "encode request: <cause>".
base::Result<std::string> postJSON(const base::Context& ctx, const Clients& c, std::string url,
                                   const netguard::Headers& extra, const json::Value& body);

}  // namespace vantle::providers
