/*
 * Decides whether an address is refused by matching it against tables of local and special-purpose
 * ranges. An IPv4 address carried in a mapped, NAT64 or 6to4 address is taken out and judged by
 * the IPv4 ranges. The tables are built on first use and then shared.
 */
#include "netguard/blocked.h"

#include <fmt/format.h>

#include <vector>

namespace vantle::netguard {

namespace {

struct Prefix {
  Addr addr;
  int bits;
};

// The text must be a valid address, as the optional is dereferenced at once.
Prefix P(const char* text, int bits) { return Prefix{*Addr::Parse(text), bits}; }

bool InAny(const Addr& a, const std::vector<Prefix>& table) {
  for (const Prefix& p : table) {
    if (a.In(p.addr, p.bits)) return true;
  }
  return false;
}

// Everything that is not global unicast, plus the private ranges.
const std::vector<Prefix>& Local() {
  static const std::vector<Prefix> table = {
      P("127.0.0.0", 8),   P("224.0.0.0", 4),    P("169.254.0.0", 16), P("10.0.0.0", 8),
      P("172.16.0.0", 12), P("192.168.0.0", 16), P("::1", 128),        P("ff00::", 8),
      P("fe80::", 10),     P("fc00::", 7),
  };
  return table;
}

// Special-purpose ranges refused besides the classes above.
const std::vector<Prefix>& Special() {
  static const std::vector<Prefix> table = {
      P("0.0.0.0", 8),     P("100.64.0.0", 10),   P("192.0.0.0", 24),   P("192.0.2.0", 24),
      P("198.18.0.0", 15), P("198.51.100.0", 24), P("203.0.113.0", 24), P("240.0.0.0", 4),
      P("100::", 64),      P("2001::", 32),       P("2001:db8::", 32),  P("fec0::", 10),
  };
  return table;
}

const Prefix& Compat() {
  static const Prefix p = P("::", 96);
  return p;
}
const Prefix& Nat64Local() {
  static const Prefix p = P("64:ff9b:1::", 48);
  return p;
}
const Prefix& Nat64() {
  static const Prefix p = P("64:ff9b::", 96);
  return p;
}
const Prefix& SixToFour() {
  static const Prefix p = P("2002::", 16);
  return p;
}

}  // namespace

base::Error BlockedError(const std::string& address) {
  return base::Error::WithDetail(fmt::format("{}: {}", ErrBlocked.Text(), address),
                                 BlockedAddress{address}, {ErrBlocked});
}

bool Blocked(const Addr& addr) {
  const Addr a = addr.Unmap();
  if (!a.Valid()) return true;
  if (a.Is4() && a == Addr::From4({255, 255, 255, 255})) return true;
  if (InAny(a, Local()) || InAny(a, Special())) return true;
  if (a.Is4()) return false;
  // Also covers :: and ::1.
  if (a.In(Compat().addr, Compat().bits)) return true;
  if (a.In(Nat64Local().addr, Nat64Local().bits)) return true;
  if (a.In(Nat64().addr, Nat64().bits)) return Blocked(a.Embedded4(12));
  // The IPv4 address follows the 16-bit prefix: 2002:a00:1:: holds 10.0.0.1.
  if (a.In(SixToFour().addr, SixToFour().bits)) return Blocked(a.Embedded4(2));
  return false;
}

}  // namespace vantle::netguard
