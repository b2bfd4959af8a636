// Reading the addresses that settings hold, as far as the settings service needs them: the
// scheme, user information, host, query and fragment of an absolute URL, with the strictness of
// a standard URL parser (no control characters, no blanks in the host, a numeric port).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vantle::settings {

struct URL {
  std::string scheme;  // lower case; "" when there is none
  bool hasUser = false;
  std::string host;  // with the port, as written ("[::1]:8080")
  std::string path;
  bool hasQuery = false;
  bool hasFragment = false;

  // The host without port and without the brackets of an IPv6 address.
  std::string Hostname() const;
};

// The parts of s, or nothing when s is no valid URL.
std::optional<URL> parseURL(std::string_view s);

// The host (with port) of an address, or the address unchanged when it does not parse or has no
// host.
std::string hostOf(std::string_view address);

// s escaped as one path segment: letters, digits and "-_.~$&+:=@" stay, every other byte
// becomes %XX.
std::string pathSegment(std::string_view s);

}  // namespace vantle::settings
