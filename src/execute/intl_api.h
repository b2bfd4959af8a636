// `Intl` and `Number.prototype.toLocaleString` for snippets, over the fixed number formatter
// (script/number_format.h).
#pragma once

#include "base/error.h"

namespace vantle::js {
class Realm;
}

namespace vantle::execute {

// Installs `Intl` (non-enumerable, so never kept between runs) and the replacement
// `toLocaleString` of numbers on the realm's fresh global. Formatting warnings go to the run
// state bound to the realm when a number is formatted (bindRun, runtime.h).
base::Status installIntl(js::Realm& realm);

}  // namespace vantle::execute
