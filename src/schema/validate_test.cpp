/*
 * Compares the exact problem lists, both wording and order, that Document::Validate and
 * Document::PageProblems give for small trees. Each case holds only the JSON of the root's
 * children list, and the loop wraps it in a root object, so depth 0 in a message means an entry of
 * that list. Validate appends the result of PageProblems to its own, so the first test sees both
 * kinds and the second calls PageProblems alone.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "schema/document.h"
#include "schema/tree_testing.h"

namespace vantle::schema {
namespace {

using testtree::JSON;
using Problems = std::vector<std::string>;

// Found before the walk starts, so it comes once and ahead of the message for a nested page.
const char kOutside[] = "the document has pages, so every top-level layer must be a page";

TEST(Validate, ReportsNodeProblemsInWalkOrderThenPageProblems) {
  struct Case {
    const char* name;
    const char* children;
    Problems want;
  };
  // Within a node the order is id, type, fill. The first holder of an id is only remembered, so
  // three nodes called "a" give two duplicates. Types match by exact case: "Text" is unknown and
  // therefore not checked for a fill, and a type of 7 is reported as "".
  const Case cases[] = {
      {"sound", R"([{"id":"a","type":"frame","children":[{"id":"t","type":"text","fill":"#000"}]}])",
       {}},
      {"empty", R"([])", {}},
      {"null fill counts", R"([{"id":"t","type":"text","fill":null}])", {}},
      {"text without fill", R"([{"id":"t","type":"text"}])",
       {R"(text node "t" has no fill (text is invisible without one))"}},
      {"two without id are no duplicate",
       R"([{"type":"frame","children":[{"type":"rectangle"}]},{"type":"ellipse"}])",
       {R"(node "frame" at depth 0 has no id)", R"(node "rectangle" at depth 1 has no id)",
        R"(node "ellipse" at depth 0 has no id)"}},
      {"duplicate",
       R"([{"id":"a","type":"frame","children":[{"id":"a","type":"group"}]},{"id":"a","type":"line"}])",
       {R"(duplicate id "a")", R"(duplicate id "a")"}},
      {"unknown types", R"([{"id":"a","type":"Frame"},{"id":"b"},{"id":"c","type":7}])",
       {R"(node "a" has unknown type "Frame")", R"(node "b" has unknown type "")",
        R"(node "c" has unknown type "")"}},
      {"one node, every problem", R"([{"id":"x","type":"frame"},{"id":"x","type":"Text"},{"type":"text"}])",
       {R"(duplicate id "x")", R"(node "x" has unknown type "Text")",
        R"(node "text" at depth 0 has no id)", R"(text node "" has no fill (text is invisible without one))"}},
      {"quoted", "[{\"id\":\"a\\\"b\\n\",\"type\":\"t\\u00e9\\u0007\"}]",
       {R"(node "a\"b\n" has unknown type "té\a")"}},
      {"non-objects are skipped", R"([1,"x",null,[{"type":"nope"}]])", {}},
      {"page problems come last",
       R"([{"id":"p","type":"page","children":[{"id":"q","type":"page"}]},{"id":"f","type":"Box"}])",
       {R"(node "f" has unknown type "Box")", kOutside,
        R"(page "q" is inside another layer; pages only sit right under the document)"}},
  };
  for (const Case& c : cases) {
    const Document d(JSON(std::string(R"({"format":"vantle","children":)") + c.children + "}"));
    EXPECT_EQ(d.Validate(), c.want) << c.name;
  }
}

TEST(PageProblems, PlacementOfPages) {
  struct Case {
    const char* name;
    const char* children;
    Problems want;
  };
  // The number of pages is compared with the length of the whole top-level list, non-objects
  // included: a page beside 3 is 1 against 2, a problem, while two frames are 0 pages and pass.
  // Nested pages are reported one by one, "p" at depth 1 before "pp" at depth 2.
  const Case cases[] = {
      {"pages only", R"([{"id":"p1","type":"page"},{"id":"p2","type":"page"}])", {}},
      {"frames only", R"([{"id":"f1","type":"frame"},{"id":"f2","type":"frame"}])", {}},
      {"two pages and a frame",
       R"([{"id":"p1","type":"page"},{"id":"f","type":"frame"},{"id":"p2","type":"page"}])",
       {kOutside}},
      {"a number beside the pages counts", R"([{"id":"p1","type":"page"},3])", {kOutside}},
      {"nested pages in walk order",
       R"([{"id":"f","type":"frame","children":[{"id":"p","type":"page","children":[{"id":"pp","type":"page"}]}]}])",
       {R"(page "p" is inside another layer; pages only sit right under the document)",
        R"(page "pp" is inside another layer; pages only sit right under the document)"}},
      {"nested page without id", R"([{"id":"p","type":"page","children":[{"type":"page"}]}])",
       {R"(page "" is inside another layer; pages only sit right under the document)"}},
  };
  for (const Case& c : cases) {
    const Document d(JSON(std::string(R"({"children":)") + c.children + "}"));
    EXPECT_EQ(d.PageProblems(), c.want) << c.name;
  }
  // A default-constructed document, built from no JSON, must give empty lists too.
  EXPECT_TRUE(Document().PageProblems().empty());
  EXPECT_TRUE(Document().Validate().empty());
}

}  // namespace
}  // namespace vantle::schema
