// The skills compiled into the program: "builtin/<skill>/SKILL.md" for the composer skills and
// "bundled/vantle/..." for the guide skill.
#pragma once

#include "platform/embed/embed.h"

namespace vantle::skills {
namespace data {
const embed::Tree& Files();
}

inline const embed::Tree& embeddedFiles() { return data::Files(); }

}  // namespace vantle::skills
