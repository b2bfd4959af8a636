// Material Symbols at weights other than 400, fetched from a package CDN on first use and kept
// in a cache folder and in memory. Off until SetRemote; every failure is silent (the lookup keeps
// the embedded weight-400 icon), and a failed icon is not tried again for five minutes.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/clock.h"
#include "icons/icon.h"
#include "netguard/client.h"

namespace vantle::icons {

// The public CDN's base address of npm packages.
inline constexpr std::string_view kRemoteBase = "https://cdn.jsdelivr.net/npm";

// Enables remote weights: downloads with client from cdnBase (empty: kRemoteBase), the address
// being cdnBase + "/@material-symbols/svg-<weight>@<version>/<style>/<name>.svg", cached below
// cacheDir. clock times the rest after a failure; it must outlive every lookup.
void SetRemote(std::string cacheDir, netguard::Client client,
               std::string cdnBase = std::string(kRemoteBase),
               base::Clock& clock = base::RealClock());

// The Material Symbols weight a requested weight means: 0 for none (≤ 0), else rounded to a
// hundred (half away from zero) within 100..700.
int materialWeight(double weight);

// The icon key (its stored snake_case name) of the variant ("rounded", "rounded-fill", ...) at
// weight, from memory, the cache file or the CDN: its Attrs (viewBox, fill) and Body only.
// Nothing when the feature is off, the icon failed less than five minutes ago, or it cannot be
// had now.
std::optional<Icon> materialAt(std::string_view version, std::string_view variant,
                               std::string_view key, int weight);

}  // namespace vantle::icons
