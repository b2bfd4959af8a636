// IP addresses, version 4 or 6, as plain values.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vantle::netguard {

class Addr {
 public:
  // The invalid (empty) address.
  Addr() = default;
  static Addr From4(const std::array<uint8_t, 4>& b);
  static Addr From16(const std::array<uint8_t, 16>& b);
  // "192.0.2.1", "2001:db8::1", "::ffff:10.0.0.1"; an IPv6 zone ("fe80::1%eth0") is ignored.
  static std::optional<Addr> Parse(std::string_view text);

  bool Valid() const { return bits_ != 0; }
  bool Is4() const { return bits_ == 32; }
  bool Is6() const { return bits_ == 128; }
  // An IPv4 address written in IPv6 form (::ffff:a.b.c.d).
  bool Is4In6() const;
  // The IPv4 address of an Is4In6 address; any other address unchanged.
  Addr Unmap() const;

  // The four bytes of an IPv4 address, or the sixteen of an IPv6 one (the rest zero).
  const std::array<uint8_t, 16>& Bytes() const { return b_; }
  // Four bytes of an IPv6 address starting at byte offset, as an IPv4 address.
  Addr Embedded4(size_t offset) const;

  // Whether the first bits of this address equal those of prefix (same family only).
  bool In(const Addr& prefix, int bits) const;

  // Text form: dotted quad, or RFC 5952 for IPv6; "invalid IP" for the empty address.
  std::string String() const;

  bool operator==(const Addr& other) const = default;

 private:
  uint8_t bits_ = 0;  // 0: invalid, 32 or 128
  std::array<uint8_t, 16> b_{};
};

}  // namespace vantle::netguard
