/*
 * Parses, compares and prints IP addresses kept as bytes in network order with a width of 32 or
 * 128 bits. IPv4 uses the first four bytes and leaves the rest zero, so whole values can be
 * compared. In matches only within one width, so callers use Unmap or Embedded4 first.
 */
#include "netguard/addr.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cstring>

namespace vantle::netguard {

Addr Addr::From4(const std::array<uint8_t, 4>& b) {
  Addr a;
  a.bits_ = 32;
  std::copy(b.begin(), b.end(), a.b_.begin());
  return a;
}

Addr Addr::From16(const std::array<uint8_t, 16>& b) {
  Addr a;
  a.bits_ = 128;
  a.b_ = b;
  return a;
}

std::optional<Addr> Addr::Parse(std::string_view text) {
  std::string s(text);
  if (s.find(':') == std::string::npos) {
    std::array<uint8_t, 4> b;
    if (::inet_pton(AF_INET, s.c_str(), b.data()) != 1) return std::nullopt;
    return From4(b);
  }
  if (size_t zone = s.find('%'); zone != std::string::npos) {
    if (zone + 1 == s.size()) return std::nullopt;
    s.resize(zone);
  }
  std::array<uint8_t, 16> b;
  if (::inet_pton(AF_INET6, s.c_str(), b.data()) != 1) return std::nullopt;
  return From16(b);
}

bool Addr::Is4In6() const {
  static constexpr uint8_t kMapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
  return Is6() && std::memcmp(b_.data(), kMapped, sizeof kMapped) == 0;
}

Addr Addr::Unmap() const { return Is4In6() ? Embedded4(12) : *this; }

Addr Addr::Embedded4(size_t offset) const {
  // A larger offset would read past the sixteenth byte.
  if (!Is6() || offset > 12) return Addr();
  return From4({b_[offset], b_[offset + 1], b_[offset + 2], b_[offset + 3]});
}

bool Addr::In(const Addr& prefix, int bits) const {
  if (!Valid() || bits_ != prefix.bits_ || bits < 0 || bits > bits_) return false;
  const int whole = bits / 8;
  if (std::memcmp(b_.data(), prefix.b_.data(), static_cast<size_t>(whole)) != 0) return false;
  const int rest = bits % 8;
  // Returning here also keeps a /128 prefix from reading b_[16].
  if (rest == 0) return true;
  const uint8_t mask = static_cast<uint8_t>(0xff << (8 - rest));
  return (b_[whole] & mask) == (prefix.b_[whole] & mask);
}

std::string Addr::String() const {
  char buf[INET6_ADDRSTRLEN];
  if (Is4()) return ::inet_ntop(AF_INET, b_.data(), buf, sizeof buf);
  if (Is6()) return ::inet_ntop(AF_INET6, b_.data(), buf, sizeof buf);
  return "invalid IP";
}

}  // namespace vantle::netguard
