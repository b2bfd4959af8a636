// The release manifest: {"version", "notes", "pub_date", "platforms": {"linux-x86_64": {"url",
// "signature"}}}, and the decision whether it offers an update to this build.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "desktop/updater/version.h"

namespace vantle::desktop::updater {

// The manifest's key for this build's archive.
inline constexpr std::string_view kPlatform = "linux-x86_64";

// A release that is newer than the running build and has an archive for this platform.
struct Release {
  std::string version;
  std::string notes;      // "" when the manifest has none
  std::string date;       // "pub_date"; "" when the manifest has none
  std::string url;        // of the archive
  std::string signature;  // Base64 Ed25519 signature of the archive's bytes
};

// Reads a manifest. Nothing when the release is not newer than current (an equal or older
// release is never offered, so an old signed release cannot be pushed back) or has no entry for
// this platform. Errors start "invalid manifest: " and say what is wrong.
base::Result<std::optional<Release>> ReadManifest(std::string_view text, const Version& current);

}  // namespace vantle::desktop::updater
