#include "switch.h"

#include <chrono>

#include "buildinfo/buildinfo.h"
#include "json/parse.h"
#include "netguard/client.h"

namespace vantle::cmd {
namespace {

constexpr std::chrono::seconds kProbeTimeout{2};
constexpr size_t kHealthBodyLimit = 65536;

struct health {
  int pid = 0;
  std::string version;
  int protocol = 0;
};

// {"pid", "version", "protocol"}; other members are ignored, a member of the wrong type fails.
std::optional<health> decodeHealth(std::string_view body) {
  auto parsed = json::Parse(body);
  if (!parsed || !(parsed->IsObject() || parsed->IsNull())) return std::nullopt;
  health h;
  auto integer = [](const json::Value& v, int& out) {
    if (v.IsNull()) return true;
    double d = v.AsNumber();
    if (!v.IsNumber() || d != static_cast<double>(static_cast<int64_t>(d)) || d > INT32_MAX ||
        d < INT32_MIN) {
      return false;
    }
    out = static_cast<int>(d);
    return true;
  };
  if (const json::Value* v = parsed->Find("pid"); v && !integer(*v, h.pid)) return std::nullopt;
  if (const json::Value* v = parsed->Find("protocol"); v && !integer(*v, h.protocol)) {
    return std::nullopt;
  }
  if (const json::Value* v = parsed->Find("version"); v && !v->IsNull()) {
    if (!v->IsString()) return std::nullopt;
    h.version = v->AsString();
  }
  return h;
}

}  // namespace

base::Error daemonProbe::mismatch() const {
  return base::Errorf(
      "the running Vantle app (version {}, protocol {}) does not match this vantle mcp (version "
      "{}, protocol {}): update the older one",
      Version, Protocol, buildinfo::Version(), kProtocol);
}

daemonProbe probeDaemon(const config::Config& cfg, int expectedPid) {
  daemonProbe p{.Listen = cfg.Listen, .Token = cfg.Token};
  // The daemon listens on loopback only.
  netguard::Client client(netguard::ClientOptions{.timeout = kProbeTimeout, .allow_private = true});
  netguard::Request req;
  req.url = "http://" + cfg.Listen + "/api/health";
  if (!cfg.Token.empty()) req.headers.push_back({"Authorization", "Bearer " + cfg.Token});
  auto res = client.Do(base::Background(), req);
  if (!res || res->status != 200) return p;
  std::string_view body = res->body;
  if (body.size() > kHealthBodyLimit) body = body.substr(0, kHealthBodyLimit);
  std::optional<health> h = decodeHealth(body);
  if (expectedPid != 0 && (!h || h->pid != expectedPid)) return p;
  p.Answers = true;
  if (h) {
    p.Version = h->version;
    p.Protocol = h->protocol;
  }
  if (p.Protocol == 0) p.Protocol = 1;
  return p;
}

}  // namespace vantle::cmd
