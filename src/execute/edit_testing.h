// A fixture for tests that drive the editing functions through real runs: a document made from
// JSON children, the editing and page globals, and helpers that log what a snippet changed.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/strings.h"
#include "doc/actor.h"
#include "doc/doc_testing.h"
#include "doc/manager.h"
#include "execute/engine.h"
#include "execute/insert_api.h"
#include "execute/pages_api.h"
#include "execute/update_api.h"
#include "schema/node.h"

namespace vantle::execute::edittest {

inline std::shared_ptr<js::Pool> editPool() {
  static auto p = std::make_shared<js::Pool>(js::PoolOptions{.threads = 1});
  return p;
}

inline std::vector<apiFunction> editAPI() {
  std::vector<apiFunction> fns = pagesAPI();
  for (apiFunction& f : insertAPI()) fns.push_back(std::move(f));
  for (apiFunction& f : updateAPI()) fns.push_back(std::move(f));
  // TestNode(id): the working node's JSON text.
  fns.push_back({"TestNode", [](runtimeState& st, apiCall& call) -> base::Result<json::Value> {
                   auto f = st.nodeFor(call.argStr(0));
                   if (!f) return runtimeState::fail(f.error().Text());
                   return json::Value(doc::testing::Text(f->node));
                 }});
  // TestKids(id): the ids of the node's children, joined by ",".
  fns.push_back({"TestKids", [](runtimeState& st, apiCall& call) -> base::Result<json::Value> {
                   auto f = st.nodeFor(call.argStr(0));
                   if (!f) return runtimeState::fail(f.error().Text());
                   std::string out;
                   for (const json::Value& k : schema::NodeChildren(f->node).Items()) {
                     if (!out.empty()) out += ',';
                     out += schema::NodeID(k);
                   }
                   return json::Value(out);
                 }});
  fns.push_back({"TestLog", [](runtimeState& st, apiCall& call) -> base::Result<json::Value> {
                   st.logs.push_back(call.argStr(0));
                   return json::Value();
                 }});
  return fns;
}

struct EditRun : ::testing::Test {
  doc::testing::Home home;
  doc::Manager manager{home.cfg};
  std::vector<apiFunction> fns = editAPI();
  Engine engine{EngineOptions{.pool = editPool(), .api = &fns}};
  int made = 0;

  std::shared_ptr<doc::Document> open(std::string_view children) {
    auto d = manager.Create(fmt::format("Edit {}", ++made));
    EXPECT_TRUE(d.has_value());
    json::Value kids = doc::testing::JSON(children);
    EXPECT_TRUE((*d)->Mutate([&](schema::Document& work) {
      schema::SetChildren(work.Root, kids);
      return base::Ok();
    }));
    return *d;
  }
  Result run(doc::Document& d, std::string input) {
    Request req;
    req.Input = std::move(input);
    return engine.Run(doc::WithActor(base::Background(), "agent-1"), d, req);
  }
  // The committed node with this id.
  static json::Value node(doc::Document& d, std::string_view id) {
    auto t = d.Tree();
    EXPECT_TRUE(t.has_value());
    schema::Found f = t->Find(id);
    EXPECT_TRUE(f.ok) << "no node " << id;
    return f.node;
  }
  static std::string text(doc::Document& d) {
    auto t = d.Tree();
    EXPECT_TRUE(t.has_value());
    return doc::testing::Text(t->Children());
  }
};

}  // namespace vantle::execute::edittest
