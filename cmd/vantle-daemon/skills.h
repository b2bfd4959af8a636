// The skills command: lists, installs and removes the skills of the composer's "/" menu
// without a running daemon, working on the home folder's skills folder through the skills
// manager. Sources that are not on disk are fetched here: a .zip over HTTPS, or a git
// repository cloned with the git program.
#pragma once

#include <chrono>
#include <functional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "config/config.h"
#include "skills/manager.h"

namespace vantle::cmd {

// The public git host that tree addresses and owner/repository shorthands name.
inline constexpr std::string_view kGitHost = "github.com";

// The largest skill archive a download may bring (20 MiB).
inline constexpr size_t kMaxSkillArchive = size_t{20} << 20;

struct SkillsOptions {
  // Where the settings (and so the home folder) come from.
  config::Getenv env = config::ProcessEnv();
  // The host a tree address must name, and the repository address made for owner/repository.
  std::string gitHost = std::string(kGitHost);
  std::function<std::string(std::string_view ownerRepo)> repository;  // empty: https on gitHost
  // The transports git may use: https and ssh only, so a source that is a git address only
  // because it ends in ".git" cannot name a local path, file://, http:// or ext::.
  std::string gitProtocols = "https:ssh";
  std::chrono::nanoseconds cloneLimit = std::chrono::seconds(120);
  std::chrono::nanoseconds downloadLimit = std::chrono::seconds(120);
  // Certificates to trust for downloads instead of the system's (tests).
  std::string caFile;
  // The folder temporary clones go into (empty: the system's).
  std::string tempDir;
};

// Runs "vantle skills <args>" and returns the exit status.
int runSkills(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
              const SkillsOptions& options = {});

// The skills usage text with its final newline.
std::string_view skillsUsage();

// A description for the listing: more than 90 code points become the first 89 and "…".
std::string shorten(std::string_view description);

// Installs source (a path, an https .zip address, a tree address, owner/repo or a git
// address), sub picking the skill's folder inside it.
base::Result<skills::Entry> addSkill(const skills::Manager& manager, std::string_view source,
                                     std::string_view sub, bool force,
                                     const SkillsOptions& options = {});

// git clone --depth 1 of repository (at ref when not empty) into folder.
base::Status clone(const std::string& repository, const std::string& ref,
                   const std::string& folder, const SkillsOptions& options = {});

// The body of an https address, at most kMaxSkillArchive bytes.
base::Result<std::string> download(const std::string& address, const SkillsOptions& options = {});

}  // namespace vantle::cmd
