// The updater's settings as this build fixes them, and the options the program runs with.
#pragma once

#include <string>
#include <string_view>

#include "desktop/updater/updater.h"

namespace vantle::desktop::updater {

// The release manifest's address and the release key (Base64 of its 32 bytes) given when the
// program was built; both empty unless the build names them.
std::string_view BuiltManifestUrl();
std::string_view BuiltPublicKey();
// This build's version.
std::string_view BuiltVersion();

// The program's options: the built-in address (VANTLE_UPDATE_URL overrides it), the built-in key
// and version, and exe. Nothing overrides the key of the installed program; test_build (the
// test-only program) takes a key from VANTLE_E2E_UPDATE_KEY and certificates to trust from
// VANTLE_E2E_UPDATE_CA.
Options ProgramOptions(const std::string& exe, bool test_build);

}  // namespace vantle::desktop::updater
