/*
 * Turns a request into either the answer's body or an error with enough context to report.
 * postJSON builds a request and hands it to doRequest, which collects the body through a callback
 * and then judges the status. The callback and the code after the call share body, status and
 * bodyStarted. splitURL supplies the host and path that doRequest quotes.
 */
#include "providers/exchange.h"

#include "base/percent.h"
#include "base/strings.h"
#include "json/write.h"

namespace vantle::providers {
namespace {

// Stops a transfer once kMaxAnswer bytes have arrived; the body read so far is the answer.
const base::Error kAnswerCut{"answer cut at its limit"};

bool hasHeader(const netguard::Headers& headers, std::string_view name) {
  for (const netguard::Header& h : headers) {
    if (base::AsciiToLower(h.name) == base::AsciiToLower(name)) return true;
  }
  return false;
}

}  // namespace

std::optional<URLParts> splitURL(std::string_view url) {
  const size_t scheme = url.find("://");
  if (scheme == std::string_view::npos || scheme == 0) return std::nullopt;
  for (char ch : url.substr(0, scheme)) {
    const bool ok = (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') ||
                    ch == '+' || ch == '-' || ch == '.';
    if (!ok) return std::nullopt;
  }
  std::string_view rest = url.substr(scheme + 3);
  const size_t authEnd = rest.find_first_of("/?#");
  std::string_view authority = rest.substr(0, authEnd);
  // The user part goes, up to the last "@": "user:p@ss@host" gives "host".
  if (const size_t at = authority.rfind('@'); at != std::string_view::npos) {
    authority.remove_prefix(at + 1);
  }
  URLParts out;
  out.host = std::string(authority);
  if (authEnd != std::string_view::npos && rest[authEnd] == '/') {
    std::string_view path = rest.substr(authEnd);
    path = path.substr(0, path.find_first_of("?#"));
    // Escapes that do not decode leave the path as it was written.
    out.path = base::PathUnescape(path).value_or(std::string(path));
  }
  return out;
}

std::string queryEscape(std::string_view s) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(s.size());
  // Unsigned, so that bytes from 0x80 up still give table indexes from 0 to 15. The byte 0x26
  // splits into 2 and 6 and becomes "%26".
  for (unsigned char ch : s) {
    const bool keep = (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') ||
                      (ch >= '0' && ch <= '9') || ch == '-' || ch == '_' || ch == '.' || ch == '~';
    if (keep) {
      out += static_cast<char>(ch);
    } else if (ch == ' ') {
      out += '+';
    } else {
      out += '%';
      out += kHex[ch >> 4];
      out += kHex[ch & 15];
    }
  }
  return out;
}

base::Result<std::string> doRequest(const base::Context& ctx, const netguard::Client& http,
                                    netguard::Request req) {
  if (!hasHeader(req.headers, "User-Agent")) {
    req.headers.push_back({"User-Agent", std::string(kUserAgent)});
  }
  if (req.method.empty()) req.method = "GET";
  const URLParts parts = splitURL(req.url).value_or(URLParts{});

  std::string body;
  int status = 0;
  bool bodyStarted = false;
  req.max_body = 0;
  req.on_body = [&](const netguard::Response& head, std::string_view chunk) -> base::Status {
    bodyStarted = true;
    status = head.status;
    // With 10 bytes of room, a chunk of 4096 adds its first 10 and stops the transfer; a chunk
    // that fits exactly does not.
    const size_t room = kMaxAnswer - body.size();
    if (chunk.size() > room) {
      body.append(chunk.substr(0, room));
      return base::Fail(kAnswerCut);
    }
    body.append(chunk);
    return base::Ok();
  };
  base::Result<netguard::Response> resp = http.Do(ctx, req);
  if (resp) {
    // A cut counts as a normal end: no response value comes back then, so status keeps what the
    // callback took from head.
    status = resp->status;
  } else if (!base::Is(resp.error(), kAnswerCut)) {
    // Once the callback has run, an answer had begun, so the failure is one of reading.
    if (bodyStarted) return base::Fail(base::Wrap("read response", resp.error()));
    return base::Fail(base::Wrapf(resp.error(), "request {}", parts.host));
  }
  if (status < 300) return body;

  std::string_view snippet = base::TrimSpace(body);
  snippet = snippet.substr(0, kMaxSnippet);
  if (status == 402) {
    return base::Fail(base::Errorw(ErrNoCredit, "{}: {} {} returned {}: {}", ErrNoCredit,
                                   req.method, parts.path, status, snippet));
  }
  return base::Failf("{} {} returned {}: {}", req.method, parts.path, status, snippet);
}

base::Result<std::string> postJSON(const base::Context& ctx, const Clients& c, std::string url,
                                   const netguard::Headers& extra, const json::Value& body) {
  netguard::Request req;
  req.method = "POST";
  req.url = std::move(url);
  req.body = TRY_WRAP("encode request", json::Write(body));
  req.headers.push_back({"Content-Type", "application/json"});
  for (const netguard::Header& h : extra) req.headers.push_back(h);
  return doRequest(ctx, c.HTTP, std::move(req));
}

}  // namespace vantle::providers
