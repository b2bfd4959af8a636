/*
 * Pins how the node helpers treat well-formed and malformed JSON: which values fall back to
 * defaults, which lists are shared with the tree, and which type names count. Inputs are parsed
 * from literals, and serialized text is compared where a node must change or stay the same.
 */
#include "schema/node.h"

#include <set>

#include <gtest/gtest.h>

#include "schema/tree_testing.h"

namespace vantle::schema {
namespace {

using testtree::JSON;
using testtree::Text;

// Covers a number, a null and a list in place of the strings, then values that are not objects at
// all; each reads as "" rather than failing.
TEST(Node, StringMembersOfTheWrongKindReadAsEmpty) {
  const json::Value good = JSON(R"({"id":"a1","type":"text","name":"Title"})");
  EXPECT_EQ(NodeID(good), "a1");
  EXPECT_EQ(NodeType(good), "text");
  EXPECT_EQ(NodeName(good), "Title");

  const json::Value wrong = JSON(R"({"id":7,"type":null,"name":["x"]})");
  EXPECT_EQ(NodeID(wrong), "");
  EXPECT_EQ(NodeType(wrong), "");
  EXPECT_EQ(NodeName(wrong), "");

  // Not even an object.
  EXPECT_EQ(NodeID(json::Value("id")), "");
  EXPECT_EQ(NodeType(json::Value()), "");
}

// Three behaviours are checked in turn: a push onto an existing list shows in the node, a push
// onto the fallback list does not, and SetChildren stores the very list it is given.
TEST(Node, ChildrenAreLiveAndMissingOnesAreEmpty) {
  json::Value node = JSON(R"({"children":[{"id":"a"}]})");
  json::Value kids = NodeChildren(node);
  ASSERT_EQ(kids.Size(), 1u);
  kids.Push(JSON(R"({"id":"b"})"));
  EXPECT_EQ(Text(node), R"({"children":[{"id":"a"},{"id":"b"}]})");

  for (const char* text : {R"({})", R"({"children":null})", R"({"children":{"id":"a"}})"}) {
    json::Value odd = JSON(text);
    json::Value none = NodeChildren(odd);
    EXPECT_TRUE(none.IsArray()) << text;
    EXPECT_EQ(none.Size(), 0u) << text;
    none.Push(1);  // a detached list: the node does not change
    EXPECT_EQ(Text(odd), Text(JSON(text))) << text;
  }

  json::Value leaf = JSON(R"({"id":"p"})");
  json::Value list = json::Value::Array({JSON(R"({"id":"q"})")});
  SetChildren(leaf, list);
  // SameAs tests identity, not equal content, so a SetChildren that copied the list would fail
  // here.
  EXPECT_TRUE(NodeChildren(leaf).SameAs(list));
  EXPECT_EQ(Text(leaf), R"({"children":[{"id":"q"}],"id":"p"})");
}

// An explicit layout wins for any type, while "" and 3 count as unset and fall back to the type's
// default.
TEST(Node, Layout) {
  struct Case {
    const char* node;
    const char* want;
  };
  const Case cases[] = {
      {R"({"type":"frame"})", "horizontal"},
      {R"({"type":"frame","layout":"vertical"})", "vertical"},
      {R"({"type":"frame","layout":"none"})", "none"},
      {R"({"type":"frame","layout":""})", "horizontal"},
      {R"({"type":"frame","layout":3})", "horizontal"},
      {R"({"type":"group"})", "none"},
      {R"({"type":"group","layout":"vertical"})", "vertical"},
      {R"({})", "none"},
  };
  for (const Case& c : cases) EXPECT_EQ(Layout(JSON(c.node)), c.want) << c.node;
}

// The names are spelled out again here, so adding, dropping or renaming an entry of NodeTypes has
// to be repeated in this test. The refused names include a different case and a trailing space,
// since matching is exact.
TEST(Node, TypeTable) {
  const std::set<std::string_view> types(NodeTypes.begin(), NodeTypes.end());
  EXPECT_EQ(types.size(), 18u);  // no duplicates
  for (const char* t : {"frame", "group", "rectangle", "ellipse", "line", "polygon", "path",
                        "text", "note", "icon", "script", "connection", "browser", "ref",
                        "prompt", "context", "boolean", "page"}) {
    EXPECT_TRUE(IsNodeType(t)) << t;
  }
  for (const char* t : {"", "Frame", "image", "document", "frame "}) EXPECT_FALSE(IsNodeType(t)) << t;

  EXPECT_TRUE(IsPage(JSON(R"({"type":"page"})")));
  EXPECT_FALSE(IsPage(JSON(R"({"type":"Page"})")));
  EXPECT_FALSE(IsPage(JSON(R"({"type":"ref"})")));
  EXPECT_TRUE(RefNode(JSON(R"({"type":"ref"})")));
  // A "ref" member alone does not make an instance; the type decides.
  EXPECT_FALSE(RefNode(JSON(R"({"type":"frame","ref":"c1"})")));
}

}  // namespace
}  // namespace vantle::schema
