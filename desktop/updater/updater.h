// The updater: checks the release manifest, downloads the archive it names and checks its
// signature, and installs it over the running program. Downloaded code runs after an install,
// so every fetch is https only (redirects too), both bodies are bounded, the signature is checked
// before the archive is opened, and without a public key nothing installs.
#pragma once

#include <cstddef>
#include <mutex>
#include <optional>
#include <string>

#include "base/context.h"
#include "base/error.h"
#include "desktop/updater/install.h"
#include "desktop/updater/manifest.h"

namespace vantle::desktop::updater {

// The largest manifest read.
inline constexpr size_t kMaxManifestBytes = size_t{1} << 20;

// The answer of a check when the build has no manifest address or no public key.
inline constexpr std::string_view kNotSetUp = "updates are not set up in this build";

struct Options {
  std::string manifest_url;     // https address of the release manifest
  std::string public_key;       // Base64 of the Ed25519 release key's 32 bytes
  std::string current_version;  // this build's version
  std::string ca_file;          // certificates to trust instead of the system's; "": the system's
  std::string exe;              // the program's executable as resolved at start-up
  size_t max_manifest = kMaxManifestBytes;
  size_t max_archive = kMaxArchiveBytes;
  FileOps ops = FileOps::System();
};

class Updater {
 public:
  explicit Updater(Options opts);

  // Fetches the manifest: the release it offers, or nothing when there is no newer one for
  // this platform. The release is kept for Download.
  base::Result<std::optional<Release>> Check(const base::Context& ctx);
  // Downloads the archive of the release found by the last check and checks its signature; only
  // a signed archive is kept for Install.
  base::Status Download(const base::Context& ctx);
  // Installs the archive kept by the last download.
  base::Status Install();
  base::Status DownloadAndInstall(const base::Context& ctx);

 private:
  Options opts_;
  std::mutex mu_;
  std::optional<Release> found_;       // by the last check
  std::optional<std::string> signed_;  // the archive of the last download, signature checked
};

}  // namespace vantle::desktop::updater
