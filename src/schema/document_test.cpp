#include "schema/document.h"

#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "schema/id.h"
#include "schema/node.h"
#include "schema/tree_testing.h"

namespace vantle::schema {
namespace {

using testtree::JSON;
using testtree::Text;

TEST(Document, NewDocumentHasExactlyTheDefaultMembers) {
  const Document d = NewDocument();
  ASSERT_TRUE(d.Root.IsObject());
  EXPECT_EQ(d.Root.Keys(), (std::vector<std::string>{"children", "fileToken", "format", "themes",
                                                      "variables", "version"}));
  EXPECT_EQ(d.Root.Get("format").AsString(), "vantle");
  EXPECT_EQ(d.Root.Get("version").AsString(), "1.1");
  EXPECT_TRUE(d.Root.Get("children").IsArray());
  EXPECT_EQ(d.Root.Get("children").Size(), 0u);
  EXPECT_EQ(Text(d.Root.Get("variables")), "{}");
  EXPECT_EQ(Text(d.Root.Get("themes")), "{}");
  const std::string token = d.Root.Get("fileToken").AsString();
  EXPECT_EQ(token.size(), IDLength);
  EXPECT_EQ(token.find_first_not_of(IDAlphabet), std::string::npos) << token;
  EXPECT_NE(NewDocument().Root.Get("fileToken").AsString(), token);
}

TEST(Document, ChildrenOfAMalformedRootAreEmpty) {
  for (const char* root : {R"({})", R"({"children":null})", R"({"children":{}})", "null", "[]"}) {
    EXPECT_EQ(Document(JSON(root)).Children().Size(), 0u) << root;
  }
  const Document d(JSON(R"({"children":[1,{"id":"a"}]})"));
  EXPECT_TRUE(d.Children().SameAs(d.Root.Get("children")));
  EXPECT_EQ(Document().Children().Size(), 0u);
}

// A tree with a number before the first node, two nodes sharing an id (the first one nested),
// a node whose id is the empty string, a node without id, ids of the wrong kind, a children
// member that is not a list, and a node hidden in an instance's overrides.
const char* const kTree = R"({"children":[
  7,
  {"id":"a","children":[
     "text",
     {"id":"dup","name":"nested"},
     {"id":"","name":"empty id"},
     {"name":"no id"}
  ]},
  {"id":"dup","name":"top"},
  {"id":5},
  {"id":"b","children":{"id":"under b"}},
  {"id":"r","type":"ref","descendants":{"x":{"id":"inner"}},"children":[null,{"id":"deep"}]}
]})";

TEST(Document, FindWalksChildrenListsDepthFirst) {
  const Document d(JSON(kTree));
  struct Case {
    const char* id;
    bool ok;
    const char* name;    // of the node found
    const char* parent;  // id of the parent, "<root>" for the root
    int index;
  };
  const Case cases[] = {
      {"a", true, "", "<root>", 1},  // the number before it is counted
      {"dup", true, "nested", "a", 1},
      {"", true, "empty id", "a", 2},
      {"deep", true, "", "r", 1},
      {"b", true, "", "<root>", 4},
      {"5", false, "", "", -1},       // an id that is not a string never matches
      {"under b", false, "", "", -1},  // "children" that is not a list is not searched
      {"inner", false, "", "", -1},    // instance overrides are not searched
      {"r/inner", false, "", "", -1},  // nor are instance paths resolved
      {"a/dup", false, "", "", -1},
      {"missing", false, "", "", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(fmt::format("id {:?}", c.id));
    const Found f = d.Find(c.id);
    EXPECT_EQ(f.ok, c.ok);
    EXPECT_EQ(f.index, c.index);
    if (!c.ok) {
      EXPECT_TRUE(f.node.IsNull());
      EXPECT_TRUE(f.parent.IsNull());
      continue;
    }
    EXPECT_EQ(NodeID(f.node), c.id);
    EXPECT_EQ(NodeName(f.node), c.name);
    if (std::string(c.parent) == "<root>") {
      EXPECT_TRUE(f.parent.SameAs(d.Root));
    } else {
      EXPECT_EQ(NodeID(f.parent), c.parent);
    }
    // The parent's list really holds the node at that index.
    EXPECT_TRUE(NodeChildren(f.parent).At(f.index).SameAs(f.node));
  }
}

TEST(Document, FindOfDocumentIsTheRoot) {
  const Document d(JSON(R"({"children":[{"id":"document"}]})"));
  const auto [node, parent, index, ok] = d.Find("document");
  EXPECT_TRUE(ok);
  EXPECT_TRUE(node.SameAs(d.Root));
  EXPECT_TRUE(parent.IsNull());
  EXPECT_EQ(index, -1);
}

TEST(Document, FoundNodesAreLive) {
  Document d(JSON(kTree));
  Found f = d.Find("dup");
  ASSERT_TRUE(f.ok);
  f.node.Set("name", "renamed");
  EXPECT_EQ(NodeName(d.Root.Get("children").At(1).Get("children").At(1)), "renamed");
  // Removing through the parent changes the tree too.
  json::Value kids = f.parent.Get("children");
  kids.Items().erase(kids.Items().begin() + f.index);
  EXPECT_EQ(NodeName(d.Find("dup").node), "top");
}

TEST(Document, ContainsTreatsAMissingIdAsEmpty) {
  const json::Value tree = JSON(kTree);
  const json::Value a = tree.Get("children").At(1);
  EXPECT_TRUE(Contains(a, "a"));
  EXPECT_TRUE(Contains(a, "dup"));
  EXPECT_FALSE(Contains(a, "b"));
  EXPECT_TRUE(Contains(JSON(R"({"name":"no id"})"), ""));  // Find("") would not match this node
  EXPECT_FALSE(Contains(JSON(R"({"id":"x"})"), ""));
  EXPECT_TRUE(Contains(JSON(R"({"id":"x","children":[{"id":"y","children":[{}]}]})"), ""));
  const json::Value r = tree.Get("children").At(5);
  EXPECT_TRUE(Contains(r, "deep"));
  EXPECT_FALSE(Contains(r, "inner"));  // overrides are not children
}

struct Visited {
  std::string id;
  std::string parent;
  int index;
  int depth;
  bool operator==(const Visited&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Visited& v) {
  return os << v.id << "<" << v.parent << "[" << v.index << "]@" << v.depth;
}

TEST(Document, VisitGivesParentIndexAndDepthInPreOrder) {
  const Document d(JSON(kTree));
  std::vector<Visited> got;
  ASSERT_TRUE(d.Visit([&](json::Value node, json::Value parent, int index, int depth) {
    const std::string p = parent.SameAs(d.Root) ? "<root>" : NodeID(parent);
    got.push_back({NodeID(node), p, index, depth});
    return base::Ok();
  }));
  const std::vector<Visited> want = {
      {"a", "<root>", 1, 0},   {"dup", "a", 1, 1}, {"", "a", 2, 1}, {"", "a", 3, 1},
      {"dup", "<root>", 2, 0}, {"", "<root>", 3, 0}, {"b", "<root>", 4, 0},
      {"r", "<root>", 5, 0},   {"deep", "r", 1, 1},
  };
  EXPECT_EQ(got, want);
}

TEST(Document, VisitFollowsChildrenReplacedByTheCallback) {
  const Document d(JSON(R"({"children":[
    {"id":"a","children":[{"id":"old"}]},
    {"id":"b"}
  ]})"));
  std::vector<std::string> order;
  ASSERT_TRUE(d.Visit([&](json::Value node, json::Value parent, int, int depth) {
    const std::string id = NodeID(node);
    order.push_back(fmt::format("{}@{}", id, depth));
    if (id == "a") {
      // Replace a's children: the walk goes into the new list, not the old one.
      SetChildren(node, JSON(R"([{"id":"new1","children":[{"id":"new2"}]},{"id":"new3"}])"));
    }
    if (id == "new1") {
      // Change the list being walked: this level keeps the entries it started with.
      parent.Get("children").Push(JSON(R"({"id":"late"})"));
      json::Value kids = parent.Get("children");
      kids.Items().erase(kids.Items().begin() + 1);
    }
    if (id == "b") node.Set("children", JSON(R"([{"id":"b1"}])"));
    return base::Ok();
  }));
  EXPECT_EQ(order, (std::vector<std::string>{"a@0", "new1@1", "new2@2", "new3@1", "b@0", "b1@1"}));
  // The changes the callback made are in the tree.
  EXPECT_EQ(Text(d.Find("a").node),
            R"({"children":[{"children":[{"id":"new2"}],"id":"new1"},{"id":"late"}],"id":"a"})");
}

TEST(Document, VisitStopsAtTheFirstError) {
  const base::Error stop("stop here");
  const Document d(JSON(R"({"children":[{"id":"a","children":[{"id":"a1"}]},{"id":"b"}]})"));
  std::vector<std::string> seen;
  const base::Status st = d.Visit([&](json::Value node, json::Value, int, int) -> base::Status {
    seen.push_back(NodeID(node));
    if (NodeID(node) == "a1") return base::Fail(stop);
    return base::Ok();
  });
  ASSERT_FALSE(st);
  EXPECT_TRUE(base::Is(st.error(), stop));
  EXPECT_EQ(seen, (std::vector<std::string>{"a", "a1"}));
}

TEST(Document, VisitOfAnEmptyOrMalformedTreeCallsNothing) {
  for (const char* root : {"null", R"({})", R"({"children":"x"})", R"({"children":[1,"a",null]})"}) {
    int calls = 0;
    EXPECT_TRUE(Document(JSON(root)).Visit([&](json::Value, json::Value, int, int) {
      calls++;
      return base::Ok();
    }));
    EXPECT_EQ(calls, 0) << root;
  }
}

}  // namespace
}  // namespace vantle::schema
