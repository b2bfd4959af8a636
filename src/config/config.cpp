/*
 * Builds the paths under the home folder afresh from Home on each call, and wraps the process
 * environment as a Getenv.
 */
#include "config/config.h"

#include <cstdlib>

#include "fsx/path.h"

namespace vantle::config {

std::string Config::DocumentsDir() const { return fsx::Join({Home, "documents"}); }
std::string Config::BackupDir() const { return fsx::Join({Home, "backup"}); }
std::string Config::SkillsDir() const { return fsx::Join({Home, "skills"}); }

std::string Path(std::string_view home) { return fsx::Join({home, "config.json"}); }

Getenv ProcessEnv() {
  return [](std::string_view name) -> std::string {
    const char* v = std::getenv(std::string(name).c_str());
    // A std::string must not be built from a null pointer.
    return v != nullptr ? v : "";
  };
}

}  // namespace vantle::config
