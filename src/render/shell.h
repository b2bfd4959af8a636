// The headless browser shell that the daemon downloads itself when no browser path is set: the
// current stable "chrome-headless-shell" of the Chrome for Testing service, kept unpacked in a
// cache folder, one folder per version:
//
//   <cache>/131.0.6778.85/chrome-headless-shell-linux64/chrome-headless-shell
//   <cache>/.download-XXXXXX/   the working folder of one download (shell.zip, unpacked),
//                               removed when the download ends
//
// The shell is code the daemon will run, and the service publishes no checksums, so the version
// list and the archive are taken only over https, or over http from a loopback host (a local
// mirror; the guarded client reaches it only when private fetching is allowed). Hostile archives
// are refused: too large a download, entries that declare more than 1 GiB in total, entries
// that would land outside the destination, links and special files.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/context.h"
#include "base/error.h"
#include "fsx/ops.h"
#include "netguard/client.h"

namespace vantle::render {

// The platform whose shell is downloaded.
inline constexpr std::string_view kShellPlatform = "linux64";
// The most the version list may be; anything after is cut off (and the list then fails to parse).
inline constexpr size_t maxShellList = 1 << 20;
// The largest archive accepted: 400 MiB.
inline constexpr int64_t maxShellZip = int64_t{400} << 20;
// The most that an archive's entries may declare in total: 1 GiB.
inline constexpr int64_t maxShellUnpacked = int64_t{1} << 30;

// The newest cached shell of cacheDir, or else the current stable one from the version list at
// versionsURL, downloaded, checked and unpacked into cacheDir first. A cached shell is returned
// without any network access. Two processes may download at once: the second to finish finds
// the version in place and returns it too. ops carries the system calls (replaceable in tests).
// Errors: those of latestShell and download; "unpack chrome-headless-shell: <cause>";
// "chrome-headless-shell <version>: binary missing from the download"; "chrome-headless-shell
// <version>: not found after unpacking"; the rename's own when it failed for another reason than
// the version being there already.
base::Result<std::string> HeadlessShell(const base::Context& ctx, const std::string& cacheDir,
                                        const netguard::Client& client,
                                        std::string_view versionsURL,
                                        const fsx::Ops& ops = fsx::SystemOps());

// The program of the newest version folder of cacheDir that holds one (an entry that is not a
// folder); "" when none does or the folder cannot be read. Names beginning with "." are never
// versions.
std::string cachedShell(const std::string& cacheDir, std::string_view platform);

// The program inside a version folder: <dir>/chrome-headless-shell-<platform>/
// chrome-headless-shell (".exe" added for platforms beginning with "win").
std::string shellBinary(std::string_view versionDir, std::string_view platform);

// Orders version texts: field by field (split at ".") as integers, a missing field or one that
// is not a number counting as 0; the first difference decides; equal fields fall back to the
// texts' byte order. Negative, zero or positive.
int64_t compareVersions(std::string_view a, std::string_view b);

struct StableShell {
  std::string version;
  std::string url;  // of the archive
};

// The current stable version and its archive address for platform, from the version list.
// Errors: "look up chrome-headless-shell: <cause or status line>"; "no stable
// chrome-headless-shell for <platform>" when the list has none or its version is unfit for a
// folder name (empty, holding a slash or backslash, beginning with ".").
base::Result<StableShell> latestShell(const base::Context& ctx, const netguard::Client& client,
                                      std::string_view platform, std::string_view versionsURL);

// Fetches the archive at url into file, at most maxShellZip bytes. Errors: "download
// chrome-headless-shell: <cause or status line>"; "download chrome-headless-shell: larger than
// 400 MB". A partial file is left for the caller to remove.
base::Status download(const base::Context& ctx, const netguard::Client& client,
                      std::string_view url, const std::string& file);

// Unpacks the ZIP archive into dest (created as needed). Refused before anything is written:
// "unpacks to more than 1024 MB". Refused at the entry, stopping there: "entry <quoted name>
// leaves the archive", "entry <quoted name> is not a regular file". Files get their archived
// permission bits plus owner read and write, and never more bytes than they declare.
base::Status unzip(const std::string& archive, const std::string& dest);

}  // namespace vantle::render
