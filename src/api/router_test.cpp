/*
 * Checks which pattern wins for a request, which values it yields, and which patterns Add refuses.
 * The precedence test looks up its cases in one router filled from kPatterns, where "/" catches
 * whatever the others leave. The other two tests build small routers of their own, one of them
 * without a catch-all to see Find return nothing.
 */
#include "api/router.h"

#include <gtest/gtest.h>

namespace vantle::api {
namespace {

// The index of a pattern is the id it is registered under and the number the cases expect, so a
// pattern inserted in the middle shifts the expected ids after it.
const char* const kPatterns[] = {
    "/",                                            // 0
    "GET /api/health",                              // 1
    "GET /api/documents",                           // 2
    "POST /api/documents",                          // 3
    "GET /api/documents/{id}",                      // 4
    "GET /api/documents/special",                   // 5
    "DELETE /api/documents/{id}/pending",           // 6
    "DELETE /api/documents/{id}/pending/{pid}",     // 7
    "GET /api/skills/{name...}",                    // 8
    "GET /api/agent/sessions/{sid}/images/{seq}/{n}",  // 9
    "GET /api/x",                                   // 10
    "HEAD /api/x",                                  // 11
    "/api/any/{id}",                                // 12
    "GET /api/any/{id}",                            // 13
    "/static/",                                     // 14
};

Router tableRouter() {
  Router r;
  for (size_t i = 0; i < std::size(kPatterns); ++i) {
    auto st = r.Add(kPatterns[i], i);
    // The streamed message is evaluated only when the check fails, so error() is not called on a
    // status that succeeded.
    EXPECT_TRUE(st.has_value()) << kPatterns[i] << ": " << st.error().Text();
  }
  return r;
}

TEST(RouterTest, PrecedenceAndPathValues) {
  struct Case {
    const char* method;
    const char* path;
    size_t want;
    PathValues values;
  };
  const Case cases[] = {
      {"GET", "/api/health", 1, {}},
      {"HEAD", "/api/health", 1, {}},
      {"POST", "/api/health", 0, {}},  // wrong method: the catch-all, never a 405 of the router
      {"PUT", "/api/documents", 0, {}},
      {"POST", "/api/documents", 3, {}},
      {"GET", "/api/documents/abc", 4, {{"id", "abc"}}},
      {"GET", "/api/documents/a%2Fb", 4, {{"id", "a/b"}}},  // escaped slash stays in one segment
      {"GET", "/api/documents/abc/", 0, {}},
      {"GET", "/api/documents/special", 5, {}},  // a literal beats a wildcard
      {"DELETE", "/api/documents/d1/pending", 6, {{"id", "d1"}}},
      {"DELETE", "/api/documents/d1/pending/p1", 7, {{"id", "d1"}, {"pid", "p1"}}},
      {"GET", "/api/skills/a/b/c.md", 8, {{"name", "a/b/c.md"}}},
      {"GET", "/api/skills/", 8, {{"name", ""}}},
      {"GET", "/api/skills", 0, {}},  // the rest wildcard needs its segment, even an empty one
      {"GET", "/api/agent/sessions/s1/images/3/0", 9, {{"sid", "s1"}, {"seq", "3"}, {"n", "0"}}},
      {"HEAD", "/api/x", 11, {}},  // an explicit HEAD beats GET answering HEAD
      {"GET", "/api/x", 10, {}},
      {"GET", "/api/any/7", 13, {{"id", "7"}}},  // a method beats no method
      {"PATCH", "/api/any/7", 12, {{"id", "7"}}},
      {"GET", "/static/a/b.css", 14, {}},
      {"GET", "/static", 0, {}},
      {"GET", "/", 0, {}},
      {"OPTIONS", "/index.html", 0, {}},
  };
  // For HEAD /api/x, patterns 10 and 11 tie on path and the ranks 1 and 2 choose 11. For GET
  // /api/any/7, pattern 13 has rank 2 against 0 for pattern 12.
  Router r = tableRouter();
  for (const Case& c : cases) {
    auto m = r.Find(c.method, c.path);
    ASSERT_TRUE(m.has_value()) << c.method << " " << c.path;
    // The id found is also an index into kPatterns, so a failure can name the pattern that won.
    EXPECT_EQ(m->id, c.want) << c.method << " " << c.path << " took " << kPatterns[m->id];
    EXPECT_EQ(m->values, c.values) << c.method << " " << c.path;
  }
}

TEST(RouterTest, NoCatchAllMeansNoMatch) {
  Router r;
  ASSERT_TRUE(r.Add("GET /api/documents/{id}", 0));
  EXPECT_FALSE(r.Find("GET", "/api/documents").has_value());
  EXPECT_FALSE(r.Find("GET", "/api/documents//").has_value());  // an empty id is no id
  EXPECT_FALSE(r.Find("POST", "/api/documents/x").has_value());
  // "%zz" cannot be decoded, so Find gives up before it tries a pattern.
  EXPECT_FALSE(r.Find("GET", "/api/documents/%zz").has_value());
}

TEST(RouterTest, RefusesMalformedAndDuplicatePatterns) {
  Router r;
  ASSERT_TRUE(r.Add("GET /api/health", 0));
  ASSERT_TRUE(r.Add("GET /api/{x}/y", 1));
  // The first five are malformed: no leading slash, a rest wildcard before the end, a wildcard in
  // part of a segment, one without a name, and an empty segment. The last two are well formed but
  // repeat the method and shape of the routes above.
  for (const char* bad : {"GET api/health", "GET /a/{rest...}/b", "GET /a/b{c}", "GET /a/{}",
                          "GET /a//b", "GET /api/health", "GET /api/{other}/y"}) {
    EXPECT_FALSE(r.Add(bad, 2).has_value()) << bad;
  }
  EXPECT_TRUE(r.Add("POST /api/{x}/y", 3).has_value()) << "another method is another route";
}

}  // namespace
}  // namespace vantle::api
