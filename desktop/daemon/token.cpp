/*
 * Makes a random token by filling a 32-byte buffer from the kernel and spelling each byte as two
 * hexadecimal digits.
 */
#include "desktop/daemon/token.h"

#include <sys/random.h>

#include <cerrno>

#include "proc/errors.h"

namespace vantle::desktop::daemon {

base::Result<std::string> new_token() {
  unsigned char raw[32];
  size_t filled = 0;
  while (filled < sizeof raw) {
    const ssize_t n = ::getrandom(raw + filled, sizeof raw - filled, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      return base::Fail(proc::ErrnoError(errno));
    }
    // getrandom may return fewer bytes than asked, so the loop goes on from here.
    filled += static_cast<size_t>(n);
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string token;
  token.reserve(2 * sizeof raw);
  for (unsigned char b : raw) {
    // High half first: 0x3f becomes "3f".
    token.push_back(kHex[b >> 4]);
    token.push_back(kHex[b & 15]);
  }
  return token;
}

}  // namespace vantle::desktop::daemon
