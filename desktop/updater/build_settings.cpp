/*
 * Builds the updater's options from values compiled in as macros, then lets environment variables
 * replace some of them, with the key and certificate variables read only in a test build.
 */
#include "desktop/updater/build_settings.h"

#include <cstdlib>

namespace vantle::desktop::updater {
namespace {

// An unset variable and an empty one both give "", so neither overrides anything.
std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v == nullptr ? std::string() : std::string(v);
}

}  // namespace

std::string_view BuiltManifestUrl() { return VANTLE_UPDATE_MANIFEST_URL; }
std::string_view BuiltPublicKey() { return VANTLE_UPDATE_PUBLIC_KEY; }
std::string_view BuiltVersion() { return VANTLE_UPDATE_VERSION; }

Options ProgramOptions(const std::string& exe, bool test_build) {
  Options o;
  o.manifest_url = std::string(BuiltManifestUrl());
  if (std::string url = Env("VANTLE_UPDATE_URL"); !url.empty()) o.manifest_url = url;
  o.public_key = std::string(BuiltPublicKey());
  o.current_version = std::string(BuiltVersion());
  o.exe = exe;
  if (test_build) {
    if (std::string key = Env("VANTLE_E2E_UPDATE_KEY"); !key.empty()) o.public_key = key;
    o.ca_file = Env("VANTLE_E2E_UPDATE_CA");
  }
  return o;
}

}  // namespace vantle::desktop::updater
