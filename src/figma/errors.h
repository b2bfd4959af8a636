// Named errors of the Figma reader. Callers compare them by identity through the wrap chain:
// ErrNotFigma and ErrFigJam mean "not something to import"; anything else means damaged data.
#pragma once

#include "base/error.h"

namespace vantle::figma {

inline const base::Error ErrNotFigma{"figma: not a Figma file"};
inline const base::Error ErrFigJam{"figma: FigJam boards are not supported"};

// A read ran past the end of the data, or a count promised more than the data holds.
inline const base::Error errTruncated{"figma: truncated data"};
// A message spent its value budget: a few bytes must not claim millions of values.
inline const base::Error errTooManyValues{"figma: data decodes to far more values than its size allows"};

}  // namespace vantle::figma
