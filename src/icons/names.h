// The two name forms that icon lookups compare by.
#pragma once

#include <string>
#include <string_view>

namespace vantle::icons {

// The kebab form of an icon or library name: blanks, "_" and "-" become one "-", a "-" goes
// before an upper-case letter that follows a lower-case letter or a digit, letters are lowered,
// and leading and trailing "-" go. "ArrowRight" and "arrow_right" both give "arrow-right";
// "HTML5" gives "html5", "iPhone" "i-phone".
std::string kebab(std::string_view s);

// The compact form of a brand title: "." becomes "dot", then lower case, keeping only letters
// and digits. "Next.js" gives "nextdotjs", the brand's slug.
std::string compact(std::string_view s);

}  // namespace vantle::icons
