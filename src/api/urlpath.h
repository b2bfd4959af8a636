// URL path helpers for routing on the raw request target.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vantle::api {

// The path part of a raw request target ("/a%20b?x=1" → "/a%20b").
std::string_view RawPath(std::string_view target);
// The raw query after "?" ("" when there is none).
std::string_view RawQuery(std::string_view target);

// Percent-decodes a path (a '+' stays a '+'); nothing when an escape is malformed.
std::optional<std::string> UnescapePath(std::string_view raw);

// Escapes s for use as one path segment: everything outside the unreserved characters and
// "!$&'()*+,;=:@" becomes %XX, "/" included.
std::string EscapeSegment(std::string_view s);
// Escapes a whole path: as EscapeSegment, but "/" stays.
std::string EscapePath(std::string_view s);
// Escapes s as a query component (space as "+").
std::string EscapeQuery(std::string_view s);

// The canonical form of a request path, as a redirect would send the client: repeated
// slashes, "." and ".." resolved, a trailing slash kept; "/" for an empty path.
std::string CleanRequestPath(std::string_view path);

}  // namespace vantle::api
