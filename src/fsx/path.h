// Lexical path helpers with the semantics of Go's path/filepath on Unix, so that paths built
// here (the home folder's children, temporary siblings) read the same everywhere: Join cleans,
// Dir of a bare name is ".", Base ignores trailing slashes.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace vantle::fsx {

// The shortest equivalent path: repeated slashes collapsed, "." elements dropped, ".." elements
// resolved against the element before them (and dropped at the root); "." for an empty result.
std::string Clean(std::string_view path);

// The non-empty elements joined by "/" and cleaned; "" when every element is empty.
std::string Join(std::initializer_list<std::string_view> elems);

// Everything but the last element, cleaned ("/a/b" → "/a", "b" → ".", "/" → "/").
std::string Dir(std::string_view path);

// The last element, trailing slashes ignored ("/a/b/" → "b", "/" → "/", "" → ".").
std::string Base(std::string_view path);

}  // namespace vantle::fsx
