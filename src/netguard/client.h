// The HTTP client for every fetch from an address that scripts, agents or documents name: pages
// and images to import, generated images to download, icons, the headless browser download.
//
// Unless private addresses are allowed, every connection is vetted after name resolution and
// before it is made (redirects included): an address that Blocked refuses fails the request
// with an error that wraps ErrBlocked and names the address, e.g.
//   Get "http://intranet/": dial tcp 10.0.0.7:80: refusing to fetch from a private or local
//   network address: 10.0.0.7
// Proxy settings of the environment are ignored, only http and https are spoken (also after a
// redirect), redirects are followed up to a limit, connecting is limited to 30 seconds and the
// whole exchange to the client's time limit.
//
// A Client is a cheap handle: copies share the same settings and idle connections. It may be
// used by many threads at once.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "netguard/addr.h"
#include "netguard/blocked.h"

namespace vantle::netguard {

struct Header {
  std::string name;
  std::string value;
};
using Headers = std::vector<Header>;

// The first value of the header called name (any letter case), or "".
std::string HeaderValue(const Headers& headers, std::string_view name);

struct Response {
  int status = 0;
  std::string reason;  // the status line's reason phrase ("Not Found"); empty when none came
  std::string url;  // the address that answered, after redirects
  Headers headers;  // of the final answer, in the order received
  std::string body;

  std::string Header(std::string_view name) const { return HeaderValue(headers, name); }
};

struct Request {
  std::string method = "GET";
  std::string url;
  Headers headers;
  std::string body;
  // The largest response body accepted, in bytes (after any content decoding); 0: no limit.
  // A larger one fails the request with an error wrapping ErrBodyTooLarge.
  size_t max_body = 0;
  // When set, the body is handed over piece by piece as it arrives instead of being collected
  // (Response::body stays empty); head holds the status, address and headers. An error stops
  // the transfer and is returned unchanged. It runs on the calling thread.
  std::function<base::Status(const Response& head, std::string_view chunk)> on_body;
};

inline const base::Error ErrBodyTooLarge{"response body too large"};

// The detail of an error from the transfer layer (connection, TLS, protocol): libcurl's code.
struct TransferError {
  int code = 0;
};

// True when err, or an error it wraps, is a transfer that failed before any connection was
// made: the address refused the connection or could not be reached, or the host name did not
// resolve. Such a request never reached a server. A refusal by the address vetting does not
// count: that is a decision, not a failure to connect.
bool ConnectFailed(const base::Error& err);

struct ClientOptions {
  // The whole exchange, redirects and body included; 0: none. Exceeding it fails with an error
  // wrapping base::ErrDeadlineExceeded.
  std::chrono::nanoseconds timeout{0};
  // Skip the vetting of addresses (the "allow_private_fetch" setting).
  bool allow_private = false;
  std::chrono::nanoseconds connect_timeout = std::chrono::seconds(30);
  int max_redirects = 10;
  // false: a redirect is not followed but answered as it is (its 3xx status, headers and
  // body), for requests whose headers must never travel to another host.
  bool follow_redirects = true;
  // Speak https only, for the address and every redirect.
  bool https_only = false;
  // A file of certificates to trust instead of the system's (for tests); empty: the system's.
  std::string ca_file;
  // The vetting rule; empty: Blocked. Replaceable for tests.
  std::function<bool(const Addr&)> blocked;
};

class Client {
 public:
  // No time limit, private addresses refused.
  Client();
  Client(std::chrono::nanoseconds timeout, bool allow_private);
  explicit Client(ClientOptions options);

  // Performs one exchange. Any HTTP status is a response, not an error. Errors read
  // `<Method> "<url>": <cause>` (Method as in "Get", "Post"); the cause is the context's error
  // when ctx ends first, and wraps ErrBlocked, base::ErrDeadlineExceeded or ErrBodyTooLarge
  // where those apply.
  base::Result<Response> Do(const base::Context& ctx, const Request& req) const;
  base::Result<Response> Get(const base::Context& ctx, std::string_view url) const;

  std::chrono::nanoseconds Timeout() const;
  bool AllowPrivate() const;

  struct State;  // internal

 private:
  std::shared_ptr<State> st_;
};

}  // namespace vantle::netguard
