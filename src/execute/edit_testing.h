// Fixtures for tests that drive script functions through real runs: a document made from JSON
// children in a temporary home, an engine over the functions under test, and helpers that read
// what a snippet changed. EditRun is the one with the editing and page globals.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>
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
#include "proc/lookpath.h"
#include "render/renderer.h"
#include "schema/node.h"

namespace vantle::execute::edittest {

inline std::shared_ptr<js::Pool> editPool() {
  static auto p = std::make_shared<js::Pool>(js::PoolOptions{.threads = 1});
  return p;
}

// A script function, TestLog unless named otherwise, that adds its argument to the run's logs.
inline apiFunction logFunction(std::string name = "TestLog") {
  return {std::move(name), [](runtimeState& st, apiCall& call) -> base::Result<json::Value> {
            st.out.logs.push_back(call.argStr(0));
            return json::Value();
          }};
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
                   const json::Value kids = schema::NodeChildren(f->node);
                   for (const json::Value& k : kids.Items()) {
                     if (!out.empty()) out += ',';
                     out += schema::NodeID(k);
                   }
                   return json::Value(out);
                 }});
  fns.push_back(logFunction());
  return fns;
}

// A real document in a temporary home, an engine over the functions the test gives, and
// helpers that run a snippet and read what it left behind.
// A new document of m called name whose root children are children; shape, when given, edits
// the other root members first.
inline std::shared_ptr<doc::Document> createDoc(doc::Manager& m, const std::string& name,
                                                std::string_view children,
                                                const std::function<void(json::Value&)>& shape = {}) {
  auto d = m.Create(name);
  EXPECT_TRUE(d.has_value());
  if (!d) return nullptr;
  json::Value kids = doc::testing::JSON(children);
  EXPECT_TRUE((*d)->Mutate([&](schema::Document& work) {
    if (shape) shape(work.Root);
    schema::SetChildren(work.Root, kids);
    return base::Ok();
  }));
  return *d;
}

struct DocRun : ::testing::Test {
  doc::testing::Home home;
  doc::Manager manager{home.cfg};
  std::vector<apiFunction> fns;
  Engine engine;
  int made = 0;

  explicit DocRun(std::vector<apiFunction> api, std::chrono::nanoseconds timeout = runTimeout)
      : fns(std::move(api)),
        engine(EngineOptions{.pool = editPool(), .timeout = timeout, .api = &fns}) {}

  // A document under a fresh name whose root children are children.
  std::shared_ptr<doc::Document> open(std::string_view children) {
    return open(fmt::format("Doc {}", ++made), children);
  }
  // A document called name whose root children are children; shape, when given, edits the
  // other root members first.
  std::shared_ptr<doc::Document> open(std::string_view name, std::string_view children,
                                      const std::function<void(json::Value& root)>& shape = {}) {
    return createDoc(manager, std::string(name), children, shape);
  }
  // Makes the engine draw through this machine's browser, with web fonts off so nothing leaves
  // the machine, and returns the renderer; null when there is no chromium (the test skips).
  std::shared_ptr<render::Renderer> useBrowser() {
    const auto chromium = proc::LookPath("chromium");
    if (!chromium) return nullptr;
    std::shared_ptr<render::Renderer> r = render::New(*chromium, base::Logger::Discard());
    r->SetWebFonts(false);
    engine.SetWebFonts(false);
    engine.SetRenderer(r);
    return r;
  }
  // Runs the snippet as actor; noLayoutWarnings is what an edit made on the canvas asks for.
  RunResult run(doc::Document& d, std::string input, std::string actor = "agent-1",
             bool noLayoutWarnings = false) {
    Request req;
    req.input = std::move(input);
    req.noLayoutWarnings = noLayoutWarnings;
    return engine.Run(doc::WithActor(base::Background(), std::move(actor)), d, req);
  }
  // Runs the snippet and returns its logs; a failed run fails the test.
  std::vector<std::string> logs(doc::Document& d, std::string input) {
    RunResult r = run(d, std::move(input));
    EXPECT_TRUE(r.success) << r.error;
    return r.logs;
  }
  // The committed node with this id.
  static json::Value node(doc::Document& d, std::string_view id) {
    auto t = d.Tree();
    EXPECT_TRUE(t.has_value());
    schema::Found f = t->Find(id);
    EXPECT_TRUE(f.ok) << "no node " << id;
    return f.node;
  }
  // The committed root children as compact JSON.
  static std::string text(doc::Document& d) {
    auto t = d.Tree();
    EXPECT_TRUE(t.has_value());
    return doc::testing::Text(t->Children());
  }
  // The committed root member as compact JSON, or "(absent)".
  static std::string member(doc::Document& d, std::string_view key) {
    auto t = d.Tree();
    EXPECT_TRUE(t.has_value());
    const json::Value* v = t->Root.Find(key);
    return v == nullptr ? "(absent)" : doc::testing::Text(*v);
  }
};

// Runs with the editing and page globals.
struct EditRun : DocRun {
  EditRun() : DocRun(editAPI()) {}
};

}  // namespace vantle::execute::edittest
