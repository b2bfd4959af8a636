/*
 * Checks node lookup and the preparation of new nodes directly on a runtimeState, with no engine,
 * interpreter or document behind it. Lookup tests parse a small JSON tree into the state's working
 * copy and compare resolved ids or exact error texts, so rewording a message breaks them.
 */
#include "execute/runtime.h"

#include <gtest/gtest.h>

#include "json/parse.h"

namespace vantle::execute {
namespace {

// The parse result is dereferenced unchecked, so the tree must be valid JSON. The run inputs keep
// their defaults.
runtimeState stateOf(std::string_view tree) {
  runtimeState st;
  st.tree = schema::Document(*json::Parse(tree));
  return st;
}

TEST(RuntimeLookup, SlashPathsCollapseThroughPlainNodesAndStopAtInstances) {
  runtimeState st = stateOf(R"({"children":[
    {"id":"a","type":"frame","children":[{"id":"g","type":"group","children":[
      {"id":"b","type":"frame","children":[{"id":"c","type":"text"}]},
      {"id":"i","type":"ref","ref":"comp"}]}]},
    {"id":"x","type":"frame","name":"Card"},
    {"id":"y","type":"frame","name":"Card"},{"id":"z","type":"frame","name":"Card"},
    {"id":"w","type":"frame","name":"Card"}]})");
  struct Case {
    std::string path, want;
  };
  // For "a/i/inner" the plain prefix "a" is dropped, but "i" is a ref, so it stays as the start of
  // an instance path.
  const Case cases[] = {
      {"a/b/c", "c"},
      {"a/c", "c"},  // anywhere below, not only direct children
      {"a/i/inner", "i/inner"},
      {"nope/b", "nope/b"},  // left to the instance resolver
      {"a/x", "path \"a/x\": \"x\" is not inside \"a\"; use \"x\" alone"},
      {"a/q", "path \"a/q\": node \"q\" not found"},
  };
  for (const Case& c : cases) {
    auto got = st.collapsePath(c.path);
    // Success and failure share one column: want holds either the collapsed path or the error's
    // text.
    EXPECT_EQ(got ? *got : got.error().Text(), c.want) << c.path;
  }
  // Four layers are named "Card", yet the hint offers only three ids: "w" is left out.
  EXPECT_EQ(st.notFound("Card").Text(),
            "node \"Card\" not found; \"Card\" is a layer's name, not its id: use \"x\" or \"y\" or \"z\"");
  EXPECT_EQ(st.notFound("q").Text(), "node \"q\" not found");
  auto root = st.nodeFor("document");
  ASSERT_TRUE(root.has_value());
  EXPECT_TRUE(root->node.SameAs(st.tree.Root));
  auto c = st.nodeFor("a/b/c");
  ASSERT_TRUE(c.has_value());
  EXPECT_EQ(c->node.Get("id").AsString(), "c");
  // The index counts within the direct parent "b", not from the start of the path.
  EXPECT_EQ(c->index, 0);
  EXPECT_EQ(st.nodeFor("").error().Text(),
            "no node id given (empty, undefined or not a string); pass an id like \"aB3dE5\", a "
            "node from Get, or document");
  // "x" exists but is a plain frame, which makes this a different error from an unknown id.
  EXPECT_EQ(st.resolveLive("x/y").error().Text(),
            "\"x\" is not a component instance; '/' paths only address nodes inside component "
            "instances (ref nodes) - use the node's own id instead");
}

TEST(RuntimeNewNodes, EveryLevelGetsAFreshID) {
  runtimeState st;
  json::Value data = *json::Parse(R"({"id":"keep","type":"frame","children":[{"id":"k1","type":"frame","children":[{"id":"k2","type":"text"}]}]})");
  json::Value made = st.normalizeNewNode(data);
  EXPECT_NE(made.Get("id").AsString(), "keep");
  json::Value child = made.Get("children").At(0);
  EXPECT_NE(child.Get("id").AsString(), "k1");
  EXPECT_NE(child.Get("children").At(0).Get("id").AsString(), "k2");
  EXPECT_EQ(data.Get("id").AsString(), "keep");  // the top level is a new object
}

}  // namespace
}  // namespace vantle::execute
