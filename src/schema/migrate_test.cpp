/*
 * Runs MigrateLayouts on small literal trees and compares the serialized result with the
 * serialized expected tree, so a change anywhere in the document shows up. One test covers the
 * rewrite of a 1.0 document, the other the inputs that must come back false and unchanged.
 */
#include "schema/migrate.h"

#include <gtest/gtest.h>

#include "schema/tree_testing.h"

namespace vantle::schema {
namespace {

using testtree::JSON;
using testtree::Text;

// The tree puts frames without a layout at the top level, in nested children and inside a
// "descendants" override. Set layouts, the empty string, a group, the bare 7 and the string
// override must survive unchanged.
TEST(MigrateLayouts, UpgradesFramesWithoutLayoutEverywhere) {
  json::Value root = JSON(R"({"format":"vantle","version":"1.0","children":[
    {"id":"f1","type":"frame","children":[
      {"id":"f2","type":"frame","layout":null},
      {"id":"f3","type":"frame","layout":"vertical"},
      {"id":"g1","type":"group"},
      {"id":"f4","type":"frame","layout":""},
      7
    ]},
    {"id":"r1","type":"ref","ref":"c1","descendants":{
      "x":{"type":"frame","children":[{"id":"f6","type":"frame"}]},
      "y":{"type":"frame","layout":"horizontal"},
      "z":"not an override"
    }},
    {"id":"t1","type":"text"}
  ]})");
  EXPECT_TRUE(MigrateLayouts(root));
  EXPECT_EQ(Text(root), Text(JSON(R"({"format":"vantle","version":"1.1","children":[
    {"id":"f1","type":"frame","layout":"none","children":[
      {"id":"f2","type":"frame","layout":"none"},
      {"id":"f3","type":"frame","layout":"vertical"},
      {"id":"g1","type":"group"},
      {"id":"f4","type":"frame","layout":""},
      7
    ]},
    {"id":"r1","type":"ref","ref":"c1","descendants":{
      "x":{"type":"frame","layout":"none","children":[{"id":"f6","type":"frame","layout":"none"}]},
      "y":{"type":"frame","layout":"horizontal"},
      "z":"not an override"
    }},
    {"id":"t1","type":"text"}
  ]})")));
}

// The heads vary one marker at a time; the numeric 1.0 shows that the version has to be a string.
TEST(MigrateLayouts, LeavesEverythingButVersionOnePointZeroAlone) {
  const char* frames = R"("children":[{"id":"f","type":"frame"}])";
  for (const std::string head : {
           R"({"format":"vantle","version":"1.1",)",
           R"({"version":"1.0",)",
           R"({"format":"other","version":"1.0",)",
           R"({"format":"vantle","version":1.0,)",
           R"({"format":"vantle",)",
       }) {
    const std::string text = head + frames + "}";
    json::Value root = JSON(text);
    EXPECT_FALSE(MigrateLayouts(root)) << text;
    EXPECT_EQ(Text(root), Text(JSON(text))) << text;
  }
  // A null root has no "format", so it is refused before anything is written.
  EXPECT_FALSE(MigrateLayouts(json::Value()));
}

}  // namespace
}  // namespace vantle::schema
