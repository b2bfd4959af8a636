// The request guard's header checks. The input is a request head: a first line "METHOD
// target", then "Name: value" lines. The request passes the guard the way the server gives it
// (path decoded and clean) under settings without and with a token; a request let through
// names a local host, carries the token where one is needed, and has a JSON body type when it
// is a POST. The header parsers behind it are fed every value as well.
#include <string>
#include <string_view>

#include <httplib.h>

#include "api/guard.h"
#include "api/urlpath.h"
#include "config/config.h"
#include "fuzz.h"

using namespace vantle;

namespace {

httplib::Request requestOf(std::string_view head) {
  httplib::Request req;
  size_t nl = head.find('\n');
  std::string_view first = head.substr(0, nl);
  const size_t sp = first.find(' ');
  req.method = std::string(first.substr(0, sp));
  req.target = sp == std::string_view::npos ? "/" : std::string(first.substr(sp + 1));
  while (nl != std::string_view::npos) {
    head.remove_prefix(nl + 1);
    nl = head.find('\n');
    std::string_view line = head.substr(0, nl);
    if (line.ends_with('\r')) line.remove_suffix(1);
    const size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    std::string_view value = line.substr(colon + 1);
    while (value.starts_with(' ')) value.remove_prefix(1);
    req.headers.emplace(std::string(line.substr(0, colon)), std::string(value));
  }
  const size_t q = req.target.find('?');
  if (q != std::string::npos) httplib::detail::parse_query_text(req.target.substr(q + 1), req.params);
  return req;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const httplib::Request req = requestOf(fuzz::text(data, size));
  for (const auto& [name, value] : req.headers) {
    (void)api::ParseMediaType(value);
    (void)api::SplitHostPort(value);
    (void)api::WellFormedAgent(value);
    (void)api::allowedHost(value, "127.0.0.1:9373");
    (void)api::allowedHost(value, "0.0.0.0:9373");
  }

  const std::string_view raw = api::RawPath(req.target);
  auto decoded = api::UnescapePath(raw);
  if (!decoded) return 0;
  const std::string path = api::CleanRequestPath(*decoded);

  for (const bool withToken : {false, true}) {
    config::Config cfg;
    if (withToken) cfg.Token = "0123456789abcdef";
    httplib::Response res;
    const bool passed = api::Guard(req, path, cfg, res);
    if (!passed) {
      FUZZ_CHECK(res.status == 204 || (res.status >= 400 && res.status < 500));
      continue;
    }
    FUZZ_CHECK(api::allowedHost(req.get_header_value("Host"), cfg.Listen));
    if (withToken && path != "/api/health" && !api::staticFile(path)) {
      FUZZ_CHECK(api::validToken(req, cfg.Token), path);
    }
    if (req.method == "POST") {
      auto type = api::ParseMediaType(req.get_header_value("Content-Type"));
      FUZZ_CHECK(type.has_value() && *type == "application/json");
    }
  }
  return 0;
}
