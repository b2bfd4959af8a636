// The access token the desktop program hands to its daemon.
#pragma once

#include <string>

#include "base/error.h"

namespace vantle::desktop::daemon {

// 32 bytes from the operating system's random source as 64 lower-case hexadecimal digits, or
// the random source's error. A new token for every start; it is never written anywhere but
// the daemon's environment.
base::Result<std::string> new_token();

}  // namespace vantle::desktop::daemon
