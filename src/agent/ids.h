// Random identifiers of this component: session ids (16 lower-case hexadecimal digits) and,
// later, question ids. They name sessions to the HTTP API, so they come from the system's
// cryptographic random source.
#pragma once

#include <cstddef>
#include <string>

namespace vantle::agent {

// bytes random bytes as 2 * bytes lower-case hexadecimal digits.
std::string randomHex(size_t bytes);

}  // namespace vantle::agent
