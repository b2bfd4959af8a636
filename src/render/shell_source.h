// Where the headless shell may be fetched from. The shell is code the daemon runs and its
// service publishes no checksums, so transport security is the only check on what arrives: the
// version list and the archive are taken over https only, or over plain http from a loopback
// host (a local mirror or test server, which the guarded client reaches only when private
// fetching is allowed).
#pragma once

#include <string_view>

#include "base/error.h"

namespace vantle::render {

// Ok for an https address, or an http one whose host is loopback ("localhost", 127.0.0.0/8,
// ::1). Else: "refusing <quoted url>: the headless shell is fetched over https only".
base::Status checkShellSource(std::string_view url);

}  // namespace vantle::render
