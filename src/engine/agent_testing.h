// Test fixture for agent runs: an engine over a fresh home folder whose agent manager runs two
// in-process fake backends ("codex" and "claude"), and one open document with two pages.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "agent/agent_testing.h"
#include "agent/manager.h"
#include "base/base64.h"
#include "engine/engine_testing.h"
#include "schema/node.h"

namespace vantle::engine::testing {

// Home: frames "A" and "B"; Kit: the component set "Buttons" holding "Primary".
inline constexpr char kTwoPages[] = R"([
  {"type": "page", "id": "p1", "name": "Home", "children": [
    {"type": "frame", "id": "f1", "name": "A", "x": 0, "y": 0, "width": 100, "height": 100},
    {"type": "frame", "id": "f2", "name": "B", "x": 200, "y": 0, "width": 100, "height": 100}]},
  {"type": "page", "id": "p2", "name": "Kit", "children": [
    {"type": "frame", "id": "set", "name": "Buttons", "componentSet": true, "children": [
      {"type": "frame", "id": "prim", "name": "Primary", "reusable": true}]}]}
])";

struct AgentEngine {
  Home home;
  std::shared_ptr<Engine> e;
  std::shared_ptr<agent::FakeBackend> codex = std::make_shared<agent::FakeBackend>("codex");
  std::shared_ptr<agent::FakeBackend> claude = std::make_shared<agent::FakeBackend>("claude");
  std::shared_ptr<doc::Document> d;

  AgentEngine() {
    e = home.Start();
    e->AgentRuns().useAgents(agent::NewManager(base::Logger::Discard(), {codex, claude}));
    auto opened = e->Open(base::Background(), home.dir / "A.vnt");
    EXPECT_TRUE(opened) << opened.error().Text();
    d = *opened;
    auto changed = d->Mutate([](schema::Document& work) {
      schema::SetChildren(work.Root, JSON(kTwoPages));
      return base::Ok();
    });
    EXPECT_TRUE(changed) << changed.error().Text();
  }
  ~AgentEngine() {
    codex->Release();
    claude->Release();
    e->Close();
  }

  agent::Manager& agents() { return e->AgentRuns().Agents(); }

  // Runs a request from JSON text and waits for its run to end.
  base::Result<std::shared_ptr<agent::Session>> Run(std::string_view body, bool wait = true) {
    auto req = AgentRequest::FromJSON(JSON(body));
    if (!req) return base::Fail(req.error());
    auto s = e->AgentRuns().RunAgent(base::Background(), *d, std::move(*req));
    // Every run records one "prompt" and, at its end, one "ended".
    if (s && wait) EXPECT_TRUE(agent::WaitEnded(**s, prompts(**s)));
    return s;
  }
  static int prompts(agent::Session& s) {
    int n = 0;
    for (const agent::Event& e : s.Events()) n += e.type == agent::kEventPrompt;
    return n;
  }
};

inline std::string B64(std::string_view data) { return base::EncodeBase64(data); }

}  // namespace vantle::engine::testing
