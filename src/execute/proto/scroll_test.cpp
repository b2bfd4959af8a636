/*
 * Runs scrollAxes over a table of small nodes, each parsed from its JSON text.
 */
#include "execute/proto/scroll.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "json/parse.h"

namespace vantle::execute {
namespace {

TEST(ScrollAxes, Table) {
  struct Case {
    const char* node;
    bool top;
    scrollInfo want;
  };
  // The scroll-y frame appears twice, differing just in top, so that flag alone accounts for the
  // lost axis. A null overflow is present but invalid, unlike the row without the member.
  const Case cases[] = {
      {R"({"type":"frame","overflow":"scroll"})", false, {true, true, true}},
      {R"({"type":"frame","overflow":"scroll-x"})", false, {true, false, true}},
      {R"({"type":"frame","overflow":"scroll-y"})", false, {false, true, true}},
      {R"({"type":"frame","overflow":"scroll-y"})", true, {}},
      {R"({"type":"frame","overflow":"auto"})", false, {}},
      {R"({"type":"frame","overflow":null})", false, {}},
      {R"({"type":"frame"})", false, {}},
      {R"({"type":"group","overflow":"scroll"})", false, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(scrollAxes(*json::Parse(c.node), c.top), c.want) << c.node << " top " << c.top;
  }
}

}  // namespace
}  // namespace vantle::execute
