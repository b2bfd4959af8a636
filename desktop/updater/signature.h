// Ed25519 signatures over a whole release archive: the archive is trusted only when its bytes
// carry a signature by the build's release key.
#pragma once

#include <string_view>

#include "base/error.h"

namespace vantle::desktop::updater {

// Checks that signature (Base64 of 64 bytes) signs data under public_key (Base64 of the key's
// 32 bytes). Errors: "invalid public key", "invalid signature" (not Base64 or the wrong length),
// "signature does not match".
base::Status VerifySignature(std::string_view public_key, std::string_view data,
                             std::string_view signature);

// Whether public_key reads as an Ed25519 public key (Base64 of 32 bytes).
bool ValidPublicKey(std::string_view public_key);

}  // namespace vantle::desktop::updater
