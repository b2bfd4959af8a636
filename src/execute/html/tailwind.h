// Tailwind CSS utility classes for the declarations of the HTML writer, used by the code export
// that writes classes instead of style attributes.
#pragma once

#include <string>

#include "execute/paint/markup.h"

namespace vantle::execute {

// The one class that carries the declaration: a named class when the framework has one for
// that property and exact value, else an arbitrary value under the property's prefix
// ("w-[320px]", "bg-[#fff]" for colours), else an arbitrary property ("[box-shadow:...]").
// Spaces in values become underscores. Never empty.
std::string tailwindClass(const decl& d);

}  // namespace vantle::execute
