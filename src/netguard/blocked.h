// Which network addresses the daemon refuses to fetch from: everything that is not a public
// unicast address, so that a script, an agent or a document cannot make the daemon reach the
// user's own machine or local network.
#pragma once

#include <string>

#include "base/error.h"
#include "netguard/addr.h"

namespace vantle::netguard {

// Every refusal wraps this value; callers test for it with base::Is.
inline const base::Error ErrBlocked{"refusing to fetch from a private or local network address"};

// The detail of a refusal: the address as dialled (IP, or the unreadable address as given).
struct BlockedAddress {
  std::string address;
};

// The refusal error for one address: "<ErrBlocked>: <address>", wrapping ErrBlocked and
// carrying BlockedAddress.
base::Error BlockedError(const std::string& address);

// Whether addr may not be dialled:
//  - an IPv4 address written in IPv6 form (::ffff:a.b.c.d) is judged as a.b.c.d;
//  - the invalid address, unspecified, loopback, multicast, link-local and the IPv4 broadcast
//    address are refused;
//  - private ranges (10/8, 172.16/12, 192.168/16, fc00::/7) are refused;
//  - special-purpose ranges: 0/8, 100.64/10, 192.0.0/24, 192.0.2/24, 198.18/15, 198.51.100/24,
//    203.0.113/24, 240/4, 100::/64, 2001::/32, 2001:db8::/32, fec0::/10 are refused;
//  - IPv4-compatible IPv6 addresses (::/96, a deprecated form, e.g. ::127.0.0.1) are refused;
//  - local-use NAT64 (64:ff9b:1::/48) is refused; well-known NAT64 (64:ff9b::/96) is judged by
//    its last 32 bits, 6to4 (2002::/16) by the 32 bits after the prefix;
//  - everything else is allowed.
bool Blocked(const Addr& addr);

}  // namespace vantle::netguard
