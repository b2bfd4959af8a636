/*
 * Checks the choice of cover with a table of small layer lists run against one shared set of
 * boxes, so the rows differ only in their JSON and the id they expect.
 */
#include "execute/capture/cover.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "doc/doc_testing.h"

namespace vantle::execute {
namespace {

TEST(CoverNode, FirstDrawnFrameElseFirstDrawnLayer) {
  struct row {
    std::string name, expanded, cover;
  };
  // The ids z and w each have one side of zero, so both halves of the size check are exercised. An
  // id missing from this map, like nobox, is a layer without a box.
  const layout::Boxes boxes = {{"t", {0, 0, 50, 20}},  {"f", {0, 40, 100, 100}},
                               {"g", {0, 200, 10, 10}}, {"r", {0, 300, 30, 30}},
                               {"n", {0, 400, 30, 30}}, {"z", {0, 500, 0, 30}},
                               {"w", {0, 600, 30, 0}}};
  for (const row& c : std::vector<row>{
           {"a frame after a text", R"([{"id":"t","type":"text"},{"id":"f","type":"frame"}])", "f"},
           {"a rectangle beside a note", R"([{"id":"n","type":"note"},{"id":"r","type":"rectangle"}])", "r"},
           {"hidden frame passed over",
            R"([{"id":"f","type":"frame","visible":false},{"id":"g","type":"frame"}])", "g"},
           {"disabled frame passed over",
            R"([{"id":"f","type":"frame","enabled":false},{"id":"r","type":"rectangle"}])", "r"},
           {"zero-sized frames passed over",
            R"([{"id":"z","type":"frame"},{"id":"w","type":"frame"},{"id":"t","type":"text"}])", "t"},
           {"frame without a box", R"([{"id":"nobox","type":"frame"},{"id":"r","type":"rectangle"}])", "r"},
           {"not objects", R"(["f", 3, {"id":"g","type":"frame"}])", "g"},
           {"only canvas notes",
            R"([{"id":"n","type":"note"},{"id":"r","type":"prompt"},{"id":"t","type":"script"},
                {"id":"f","type":"context"},{"id":"g","type":"connection"}])", ""},
           {"nothing", "[]", ""},
       }) {
    // The loop goes on after a mismatch, so the row's name is printed to tell which case failed.
    EXPECT_EQ(coverNode(doc::testing::JSON(c.expanded), boxes), c.cover) << c.name;
  }
}

}  // namespace
}  // namespace vantle::execute
