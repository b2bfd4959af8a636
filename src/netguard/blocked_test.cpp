/*
 * Checks the address rule and the address parser without touching the network. Text is parsed into
 * an Addr and handed to Blocked, once for a table that must be refused and once for a table that
 * must pass. Several passing entries sit just outside a refused range, so a prefix length that is
 * off by one bit shows up. The remaining tests pin the text, kind and detail of a refusal and how
 * addresses parse, print and compare.
 */
#include "netguard/blocked.h"

#include <gtest/gtest.h>

namespace vantle::netguard {
namespace {

// Text that does not parse records a failure and then counts as blocked, so the empty optional is
// never dereferenced.
bool BlockedText(const char* text) {
  auto a = Addr::Parse(text);
  EXPECT_TRUE(a.has_value()) << text;
  return !a || Blocked(*a);
}

TEST(BlockedTest, RefusesLocalPrivateAndSpecialAddresses) {
  for (const char* addr : {
           "127.0.0.1",
           "127.255.0.9",
           "::1",
           "10.1.2.3",
           "172.16.0.1",
           "172.31.255.255",
           "192.168.1.1",
           "169.254.169.254",
           "0.0.0.0",
           "0.1.2.3",
           "100.64.0.1",
           "100.127.255.255",
           "192.0.0.8",
           "192.0.2.1",
           "198.18.0.1",
           "198.19.255.255",
           "198.51.100.7",
           "203.0.113.9",
           "240.0.0.1",
           "255.255.255.255",
           "224.0.0.251",
           "239.1.1.1",
           "::",
           "fe80::1",
           "fe80::1%eth0",
           "fc00::1",
           "fdff::1",
           "ff02::1",
           "100::1",
           "2001::1",
           "2001:db8::1",
           "fec0::1",
           // IPv4 addresses in IPv6 clothing.
           "::ffff:127.0.0.1",
           "::ffff:10.0.0.1",
           "64:ff9b::7f00:1",
           "64:ff9b::a00:1",
           "2002:7f00:1::",
           "2002:c0a8:101::1",
           "64:ff9b:1::1",
           "64:ff9b:1::808:808",
           // IPv4-compatible IPv6 (deprecated), whatever the address inside.
           "::127.0.0.1",
           "::10.0.0.1",
           "::8.8.8.8",
       }) {
    EXPECT_TRUE(BlockedText(addr)) << addr;
  }
  EXPECT_TRUE(Blocked(Addr()));  // the invalid address
}

TEST(BlockedTest, AllowsPublicAddresses) {
  for (const char* addr : {
           "8.8.8.8",
           "1.1.1.1",
           "172.15.255.255",
           "172.32.0.1",
           "100.63.255.255",
           "100.128.0.1",
           "192.0.3.1",
           "198.17.255.255",
           "198.20.0.1",
           "223.255.255.255",
           "169.253.0.1",
           "11.0.0.1",
           "::ffff:8.8.8.8",
           "64:ff9b::808:808",
           "2002:808:808::",
           "2606:4700::1111",
           "2001:4860:4860::8888",
           "2a00:1450::1",
       }) {
    EXPECT_FALSE(BlockedText(addr)) << addr;
  }
}

TEST(BlockedTest, RefusalErrorsNameTheAddressAndWrapTheSentinel) {
  base::Error err = BlockedError("10.0.0.7");
  EXPECT_EQ(err.Text(), "refusing to fetch from a private or local network address: 10.0.0.7");
  // The extra layer shows that the sentinel is found through an outer error, which is how callers
  // of the client meet it.
  EXPECT_TRUE(base::Is(base::Wrap("dial tcp 10.0.0.7:80", err), ErrBlocked));
  const BlockedAddress* detail = base::As<BlockedAddress>(err);
  ASSERT_NE(detail, nullptr);
  EXPECT_EQ(detail->address, "10.0.0.7");
}

TEST(AddrTest, ParsesAndPrints) {
  const struct {
    const char* in;
    const char* out;  // nullptr: refused
  } cases[] = {
      {"192.0.2.1", "192.0.2.1"},
      {"2001:DB8:0:0:0:0:0:1", "2001:db8::1"},
      {"::ffff:1.2.3.4", "::ffff:1.2.3.4"},
      {"fe80::1%eth0", "fe80::1"},
      {"1.2.3", nullptr},
      {"256.1.1.1", nullptr},
      {"", nullptr},
      {"fe80::1%", nullptr},
      {"localhost", nullptr},
      {"::g", nullptr},
  };
  for (const auto& c : cases) {
    auto a = Addr::Parse(c.in);
    if (c.out == nullptr) {
      EXPECT_FALSE(a.has_value()) << c.in;
    } else {
      ASSERT_TRUE(a.has_value()) << c.in;
      EXPECT_EQ(a->String(), c.out);
    }
  }
  EXPECT_EQ(Addr::Parse("::ffff:1.2.3.4")->Unmap(), *Addr::Parse("1.2.3.4"));
  EXPECT_TRUE(Addr::Parse("10.1.2.3")->In(*Addr::Parse("10.0.0.0"), 8));
  EXPECT_FALSE(Addr::Parse("10.1.2.3")->In(*Addr::Parse("10.0.0.0"), 16));
  EXPECT_FALSE(Addr::Parse("::ffff:10.1.2.3")->In(*Addr::Parse("10.0.0.0"), 8));  // families differ
}

}  // namespace
}  // namespace vantle::netguard
