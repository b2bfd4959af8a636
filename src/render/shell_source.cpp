/*
 * Decides whether an address may supply the shell: https passes at once, http passes only for a
 * loopback host, and the rest is refused with the address quoted.
 */
#include "render/shell_source.h"

#include "base/gofmt.h"
#include "base/strings.h"
#include "netguard/addr.h"

namespace vantle::render {

namespace {

// The host of an absolute http(s) address, without brackets, port or user part.
std::string_view hostOf(std::string_view rest) {
  rest = rest.substr(0, rest.find_first_of("/?#"));
  if (size_t at = rest.rfind('@'); at != std::string_view::npos) rest.remove_prefix(at + 1);
  if (rest.starts_with('[')) {
    const size_t close = rest.find(']');
    return close == std::string_view::npos ? std::string_view() : rest.substr(1, close - 1);
  }
  return rest.substr(0, rest.find(':'));
}

bool loopback(std::string_view host) {
  if (base::AsciiToLower(host) == "localhost") return true;
  auto addr = netguard::Addr::Parse(host);
  if (!addr) return false;
  const netguard::Addr a = addr->Unmap();
  if (a.Is4()) return a.Bytes()[0] == 127;
  return a == *netguard::Addr::Parse("::1");
}

}  // namespace

base::Status checkShellSource(std::string_view url) {
  const std::string lower = base::AsciiToLower(url.substr(0, 8));
  if (lower.starts_with("https://")) return base::Ok();
  if (lower.starts_with("http://") && loopback(hostOf(url.substr(7)))) return base::Ok();
  return base::Failf("refusing {}: the headless shell is fetched over https only",
                     base::Quote(url));
}

}  // namespace vantle::render
