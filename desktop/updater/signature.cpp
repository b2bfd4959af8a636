/*
 * Decodes a Base64 key and signature, checks their lengths, and has OpenSSL verify the Ed25519
 * signature over the whole data in one call. The key is checked before the signature, so when both
 * are bad the key is reported. Neither function keeps state between calls.
 */
#include "desktop/updater/signature.h"

#include <openssl/evp.h>

#include <memory>

#include "base/base64.h"

namespace vantle::desktop::updater {
namespace {

constexpr size_t kKeyBytes = 32;
constexpr size_t kSignatureBytes = 64;

// Deleters for unique_ptr, so the OpenSSL objects are freed on every early return.
struct FreeKey {
  void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct FreeMd {
  void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};

}  // namespace

bool ValidPublicKey(std::string_view public_key) {
  auto raw = base::DecodeBase64(public_key);
  if (!raw || raw->size() != kKeyBytes) return false;
  std::unique_ptr<EVP_PKEY, FreeKey> key(EVP_PKEY_new_raw_public_key(
      EVP_PKEY_ED25519, nullptr, reinterpret_cast<const unsigned char*>(raw->data()), raw->size()));
  return key != nullptr;
}

base::Status VerifySignature(std::string_view public_key, std::string_view data,
                             std::string_view signature) {
  auto raw_key = base::DecodeBase64(public_key);
  if (!raw_key || raw_key->size() != kKeyBytes) return base::Fail("invalid public key");
  auto sig = base::DecodeBase64(signature);
  if (!sig || sig->size() != kSignatureBytes) return base::Fail("invalid signature");
  std::unique_ptr<EVP_PKEY, FreeKey> key(
      EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr,
                                  reinterpret_cast<const unsigned char*>(raw_key->data()),
                                  raw_key->size()));
  if (!key) return base::Fail("invalid public key");
  std::unique_ptr<EVP_MD_CTX, FreeMd> md(EVP_MD_CTX_new());
  // No digest is named because Ed25519 does its own hashing; OpenSSL refuses to set up with one.
  if (!md || EVP_DigestVerifyInit(md.get(), nullptr, nullptr, nullptr, key.get()) != 1) {
    return base::Fail("cannot set up signature check");
  }
  // OpenSSL offers Ed25519 only as a one-shot call, not in pieces, so all the data must be in
  // memory.
  int rc = EVP_DigestVerify(md.get(), reinterpret_cast<const unsigned char*>(sig->data()),
                            sig->size(), reinterpret_cast<const unsigned char*>(data.data()),
                            data.size());
  // OpenSSL returns 1 for a match, 0 for a mismatch and may return a negative value on other
  // errors. Testing for non-zero would accept those errors.
  if (rc != 1) return base::Fail("signature does not match");
  return {};
}

}  // namespace vantle::desktop::updater
