// Where icon lookups may fetch icon weights that are not compiled in.
#pragma once

#include <optional>
#include <string>

#include "netguard/client.h"

namespace vantle::icons {

struct Remote {
  std::string cacheDir;
  netguard::Client client;
};

// Lets icon lookups fetch remote icon weights with client and cache them in cacheDir.
// Least form: the icon sets themselves are not built yet, so the setting is only recorded for
// them to pick up.
void SetRemote(std::string cacheDir, netguard::Client client);

// The remote source set last, if any.
std::optional<Remote> CurrentRemote();

}  // namespace vantle::icons
