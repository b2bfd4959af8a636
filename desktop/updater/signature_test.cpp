/*
 * Signs a short text with a fresh key, confirms that the signature holds, then changes one input
 * at a time and expects the matching error. ValidPublicKey is checked at the end on the same kinds
 * of key.
 */
#include "desktop/updater/signature.h"

#include <gtest/gtest.h>

#include "desktop/updater/testing/fake_release.h"

namespace vantle::desktop::updater {
namespace {

TEST(SignatureTest, OnlyTheReleaseKeysSignatureOfTheSameBytesHolds) {
  testing::ReleaseKey key, other;
  const std::string data = "PK\x03\x04 an archive's bytes";
  const std::string sig = key.Sign(data);
  EXPECT_TRUE(VerifySignature(key.PublicBase64(), data, sig).has_value());

  std::string changed = data;
  // Flips one bit of the "a" after the space and leaves the length alone.
  changed[5] ^= 1;
  // The damaged signatures fail in different ways: "!!" is outside the Base64 alphabet, while 40
  // characters still decode, but to 30 bytes instead of 64.
  struct Case {
    std::string name, key, data, sig, error;
  } cases[] = {
      {"one byte changed", key.PublicBase64(), changed, sig, "signature does not match"},
      {"a byte more", key.PublicBase64(), data + "x", sig, "signature does not match"},
      {"another key's signature", key.PublicBase64(), data, other.Sign(data),
       "signature does not match"},
      {"checked with another key", other.PublicBase64(), data, sig, "signature does not match"},
      {"no signature", key.PublicBase64(), data, "", "invalid signature"},
      {"signature not Base64", key.PublicBase64(), data, "!!" + sig.substr(2), "invalid signature"},
      {"signature cut short", key.PublicBase64(), data, sig.substr(0, 40), "invalid signature"},
      {"no key", "", data, sig, "invalid public key"},
      {"key of the wrong length", base::EncodeBase64("0123456789"), data, sig,
       "invalid public key"},
  };
  for (const Case& c : cases) {
    auto r = VerifySignature(c.key, c.data, c.sig);
    ASSERT_FALSE(r.has_value()) << c.name;
    EXPECT_EQ(r.error().Text(), c.error) << c.name;
  }
  EXPECT_TRUE(ValidPublicKey(key.PublicBase64()));
  EXPECT_FALSE(ValidPublicKey(""));
  // One byte short of a key, so the decoding succeeds and the length check must refuse it.
  EXPECT_FALSE(ValidPublicKey(base::EncodeBase64(std::string(31, 'k'))));
}

}  // namespace
}  // namespace vantle::desktop::updater
