#include "agent/ids.h"

#include <openssl/rand.h>

#include <random>
#include <vector>

namespace vantle::agent {

std::string randomHex(size_t bytes) {
  std::vector<unsigned char> raw(bytes);
  if (RAND_bytes(raw.data(), static_cast<int>(raw.size())) != 1) {
    // OpenSSL's generator failed to seed; the kernel's source behind random_device is just as
    // unpredictable, where a counter or the time would not be.
    std::random_device dev;
    for (unsigned char& b : raw) b = static_cast<unsigned char>(dev());
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes * 2);
  for (unsigned char b : raw) {
    out += kHex[b >> 4];
    out += kHex[b & 0xf];
  }
  return out;
}

}  // namespace vantle::agent
