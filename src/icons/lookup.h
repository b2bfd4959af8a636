// Resolving a library, an icon name and a weight to one icon of the embedded icon sets.
#pragma once

#include <string_view>

#include "base/error.h"
#include "icons/icon.h"

namespace vantle::icons {

// A name that no variant of the library holds.
inline const base::Error ErrNotFound{"icon not found"};

// The icon of that name in the library at the weight (0: none).
//
// The library is a key, an alias or any spelling with the same kebab form ("Material Symbols
// Rounded", "material_symbols_rounded"); empty means lucide. The name may carry a variant
// suffix ("home-fill", "heart-bold", "scale-outline"); the split form is tried first, the whole
// name after it. A weight picks phosphor's variant when the name has no suffix, scales a stroke
// width (2 at weight 300 gives 1.5), and fetches Material Symbols weights other than 400 when
// SetRemote enabled that (else the weight-400 icon stays).
//
// Errors: the unknown-library message; a data file that cannot be read; ErrNotFound wrapped as
// `icon not found: "name" in <key>` followed by "; similar: a, b" with up to five names that
// Search finds for it.
base::Result<Icon> Lookup(std::string_view library, std::string_view name, double weight);

}  // namespace vantle::icons
