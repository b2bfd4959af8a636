// Method-and-wildcard route patterns: "GET /api/documents/{id}/pending/{pid}". A "{name}"
// segment matches one path segment, a final "{name...}" the rest of the path (possibly empty),
// and a pattern ending in "/" every path below it ("/" is the catch-all). An empty method
// matches every method; a GET pattern also answers HEAD.
//
// Precedence: the pattern whose path is more specific wins, comparing segment by segment (a
// literal beats "{name}", which beats "{name...}", which beats a trailing-slash prefix); for
// equally specific paths a pattern with the request's own method beats a GET pattern answering
// HEAD, which beats a pattern without a method.
//
// Paths are matched on the raw (still escaped) request path split at "/", each segment
// decoded on its own, so an escaped "%2F" inside an id stays inside that one segment.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.h"

namespace vantle::api {

using PathValues = std::vector<std::pair<std::string, std::string>>;

class Router {
 public:
  struct Match {
    size_t id = 0;  // the id given to Add
    PathValues values;
  };

  // Adds a pattern ("METHOD /path" or "/path"). Errors: a malformed pattern, or one that has
  // the same method and path shape as an earlier pattern.
  base::Status Add(std::string_view pattern, size_t id);

  // The winning pattern for this method and raw path, or nothing.
  std::optional<Match> Find(std::string_view method, std::string_view raw_path) const;

 private:
  enum class Kind { kLiteral = 3, kWildcard = 2, kRest = 1 };
  struct Segment {
    Kind kind;
    std::string text;  // literal text (decoded) or wildcard name
  };
  struct Pattern {
    std::string method;
    std::vector<Segment> segments;
    bool prefix = false;  // ends in "/": matches everything below
    size_t id = 0;
  };

  static std::optional<PathValues> match(const Pattern& p,
                                         const std::vector<std::string>& segments);
  // >0 when a is more specific than b, <0 when less, 0 when equal.
  static int compareSpecificity(const Pattern& a, const Pattern& b);

  std::vector<Pattern> patterns_;
};

}  // namespace vantle::api
