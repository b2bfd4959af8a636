/*
 * Parses route patterns into segments when they are added, and finds the route of a request by
 * trying every pattern. Find splits and decodes the path, drops patterns by method and shape, and
 * keeps the best of the rest by path specificity, then by method rank. Add refuses a second
 * pattern of the same method and shape, so the winner does not depend on the order of
 * registration. The class takes no lock, so Add must not run while another thread is in Find.
 */
#include "api/router.h"

#include "api/urlpath.h"
#include "base/gofmt.h"
#include "base/strings.h"

namespace vantle::api {
namespace {

// Meaningful only after methodMatches has accepted the pattern: the middle rank then means a GET
// pattern answering HEAD.
int methodRank(std::string_view pattern_method, std::string_view method) {
  if (pattern_method.empty()) return 0;
  return pattern_method == method ? 2 : 1;
}

bool methodMatches(std::string_view pattern_method, std::string_view method) {
  return pattern_method.empty() || pattern_method == method ||
         (pattern_method == "GET" && method == "HEAD");
}

}  // namespace

base::Status Router::Add(std::string_view text, size_t id) {
  Pattern p;
  p.id = id;
  std::string_view path = text;
  if (size_t space = text.find(' '); space != std::string_view::npos) {
    p.method = std::string(text.substr(0, space));
    path = text.substr(space + 1);
  }
  if (path.empty() || path.front() != '/') {
    return base::Failf("route pattern {}: path must begin with /", base::Quote(text));
  }
  std::vector<std::string_view> parts = base::Split(path.substr(1), "/");
  // A trailing slash leaves an empty last part, which becomes the prefix flag. "/static/" keeps
  // one segment, and "/" keeps none and so matches every path.
  if (parts.back().empty()) {
    p.prefix = true;
    parts.pop_back();
  }
  for (size_t i = 0; i < parts.size(); ++i) {
    std::string_view s = parts[i];
    if (s.empty()) return base::Failf("route pattern {}: empty segment", base::Quote(text));
    if (s.front() == '{' && s.back() == '}') {
      std::string_view name = s.substr(1, s.size() - 2);
      Kind kind = Kind::kWildcard;
      if (name.ends_with("...")) {
        // The prefix check also refuses "/a/{rest...}/", whose empty last part is already gone, so
        // that the wildcard looks like the final one.
        if (i + 1 != parts.size() || p.prefix) {
          return base::Failf("route pattern {}: {{name...}} must end the pattern",
                             base::Quote(text));
        }
        name.remove_suffix(3);
        kind = Kind::kRest;
      }
      if (name.empty()) return base::Failf("route pattern {}: unnamed wildcard", base::Quote(text));
      p.segments.push_back({kind, std::string(name)});
      continue;
    }
    if (s.find_first_of("{}") != std::string_view::npos) {
      return base::Failf("route pattern {}: a wildcard must be a whole segment",
                         base::Quote(text));
    }
    // Literals are stored decoded because Find compares them with decoded request segments.
    std::optional<std::string> lit = UnescapePath(s);
    if (!lit) return base::Failf("route pattern {}: bad escape", base::Quote(text));
    p.segments.push_back({Kind::kLiteral, *lit});
  }
  // Wildcard names do not count: "GET /api/{x}/y" and "GET /api/{other}/y" match the same paths,
  // and Find could not choose between them.
  for (const Pattern& q : patterns_) {
    bool same_shape = q.method == p.method && q.prefix == p.prefix &&
                      q.segments.size() == p.segments.size();
    for (size_t i = 0; same_shape && i < q.segments.size(); ++i) {
      same_shape = q.segments[i].kind == p.segments[i].kind &&
                   (q.segments[i].kind != Kind::kLiteral || q.segments[i].text == p.segments[i].text);
    }
    if (same_shape) return base::Failf("route pattern {} conflicts with an earlier one", base::Quote(text));
  }
  patterns_.push_back(std::move(p));
  return base::Ok();
}

std::optional<PathValues> Router::match(const Pattern& p, const std::vector<std::string>& segs) {
  PathValues values;
  size_t i = 0;
  for (; i < p.segments.size(); ++i) {
    const Segment& s = p.segments[i];
    if (s.kind == Kind::kRest) {
      // "/a/{rest...}" takes "/a/" and below, never "/a" itself, which names the collection.
      if (i >= segs.size()) return std::nullopt;
      std::string rest;
      for (size_t j = i; j < segs.size(); ++j) {
        if (j > i) rest += '/';
        rest += segs[j];
      }
      values.emplace_back(s.text, std::move(rest));
      return values;
    }
    if (i >= segs.size()) return std::nullopt;
    if (s.kind == Kind::kLiteral) {
      if (segs[i] != s.text) return std::nullopt;
    } else {
      // An empty segment is no value, so "/api/documents/" does not match "/api/documents/{id}"
      // with an empty id.
      if (segs[i].empty()) return std::nullopt;
      values.emplace_back(s.text, segs[i]);
    }
  }
  if (p.prefix) {
    // "/a/" matches "/a/" and everything below it, but not "/a" itself.
    if (segs.size() <= i) return std::nullopt;
    return values;
  }
  if (segs.size() != i) return std::nullopt;
  return values;
}

int Router::compareSpecificity(const Pattern& a, const Pattern& b) {
  size_t n = std::min(a.segments.size(), b.segments.size());
  for (size_t i = 0; i < n; ++i) {
    // The numbers of Kind are the ranking, so they must keep their order. The first differing
    // segment from the left decides, whatever follows it.
    int ka = static_cast<int>(a.segments[i].kind), kb = static_cast<int>(b.segments[i].kind);
    if (ka != kb) return ka > kb ? 1 : -1;
  }
  // Both matched the same path: the one with more segments pinned down is more specific.
  if (a.segments.size() != b.segments.size()) return a.segments.size() > b.segments.size() ? 1 : -1;
  if (a.prefix != b.prefix) return a.prefix ? -1 : 1;
  return 0;
}

std::optional<Router::Match> Router::Find(std::string_view method,
                                          std::string_view raw_path) const {
  if (raw_path.empty() || raw_path.front() != '/') return std::nullopt;
  std::vector<std::string> segs;
  for (std::string_view raw : base::Split(raw_path.substr(1), "/")) {
    // Decoding comes after the split, which keeps "a%2Fb" in one segment. One bad escape fails the
    // whole lookup, even with a catch-all registered.
    std::optional<std::string> s = UnescapePath(raw);
    if (!s) return std::nullopt;
    segs.push_back(std::move(*s));
  }
  // A trailing slash ("/" included) leaves an empty last segment that only a prefix pattern or
  // a rest wildcard takes.

  const Pattern* best = nullptr;
  PathValues best_values;
  for (const Pattern& p : patterns_) {
    if (!methodMatches(p.method, method)) continue;
    std::optional<PathValues> values = match(p, segs);
    if (!values) continue;
    if (best) {
      int c = compareSpecificity(p, *best);
      if (c < 0) continue;
      // Two matching patterns that tie on path have the same shape, so their methods differ and so
      // do their ranks. For HEAD, a HEAD pattern has 2, a GET pattern 1 and one without a method
      // 0.
      if (c == 0 && methodRank(p.method, method) <= methodRank(best->method, method)) continue;
    }
    best = &p;
    best_values = std::move(*values);
  }
  if (!best) return std::nullopt;
  return Match{best->id, std::move(best_values)};
}

}  // namespace vantle::api
