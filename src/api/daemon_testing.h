// Test fixture: the daemon's HTTP API as `serve` builds it (NewServer over a real engine with
// the renderer off), on a free loopback port, over a fresh home folder, keeping every log
// record the server writes.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include <gtest/gtest.h>
#include <httplib.h>

#include "api/new_server.h"
#include "api/server_testing.h"
#include "base/context.h"
#include "doc/doc_testing.h"
#include "engine/engine.h"
#include "engine/engine_testing.h"
#include "fsx/testdir.h"
#include "json/parse.h"
#include "schema/node.h"

namespace vantle::api::testing {

struct DaemonOptions {
  std::string token;
  // Written to <home>/config.json before the server is built.
  std::optional<std::string> configFile;
};

class Daemon {
 public:
  explicit Daemon(std::string token = "") : Daemon(DaemonOptions{.token = std::move(token)}) {}
  explicit Daemon(DaemonOptions o) {
    home_.cfg.Token = std::move(o.token);
    if (o.configFile) fsx::TestDir::Write(configPath(), *o.configFile);
    cfg_ = std::make_shared<config::Config>(home_.cfg);
    eng_ = engine::Engine::New(cfg_, base::Logger::Discard());
    base::Logger log([this](std::string_view record) {
      std::lock_guard lock(mu_);
      logs_ += record;
    });
    auto s = NewServer(eng_, log, {.config = cfg_, .web = &WebTree()});
    EXPECT_TRUE(s) << (s ? "" : s.error().Text());
    server_ = std::move(*s);
    auto bound = server_->Bind("127.0.0.1:0");
    EXPECT_TRUE(bound);
    cfg_->Listen = *bound;
    thread_ = std::thread([this] { (void)server_->Serve(); });
  }
  ~Daemon() {
    server_->Stop();
    thread_.join();
    server_.reset();
    eng_->Close();
  }

  engine::Engine& eng() { return *eng_; }
  Server& server() { return *server_; }
  std::string configPath() const { return home_.dir / "config.json"; }
  std::string logs() {
    std::lock_guard lock(mu_);
    return logs_;
  }
  const config::Config& cfg() const { return *cfg_; }
  int port() const { return server_->Port(); }
  // The headers every request sends: the token when one is configured.
  httplib::Headers Auth() const {
    if (cfg_->Token.empty()) return {};
    return {{"Authorization", "Bearer " + cfg_->Token}};
  }
  httplib::Client Client() const {
    httplib::Client c("127.0.0.1", server_->Port());
    c.set_read_timeout(30);
    // httplib's 5 s default is too short for a 28 MB upload on a loaded machine.
    c.set_write_timeout(30);
    return c;
  }
  httplib::Result Get(const std::string& path) { return Client().Get(path, Auth()); }
  httplib::Result Post(const std::string& path, const std::string& body) {
    return Client().Post(path, Auth(), body, "application/json");
  }

  // An open managed document whose root children are the JSON list children.
  std::shared_ptr<doc::Document> Open(std::string_view children, std::string name = "P") {
    auto d = eng_->Create(base::Background(), name);
    EXPECT_TRUE(d) << (d ? "" : d.error().Text());
    if (!d) return nullptr;
    json::Value kids = doc::testing::JSON(children);
    auto changed = (*d)->Mutate([&](schema::Document& work) {
      schema::SetChildren(work.Root, kids);
      return base::Ok();
    });
    EXPECT_TRUE(changed) << (changed ? "" : changed.error().Text());
    return *d;
  }

 private:
  engine::testing::Home home_;
  std::shared_ptr<config::Config> cfg_;
  std::shared_ptr<engine::Engine> eng_;
  std::unique_ptr<Server> server_;
  std::thread thread_;
  std::mutex mu_;
  std::string logs_;
};

inline std::string D(const std::string& id) { return "/api/documents/" + id; }

// The error text of an answer, or what came back instead.
inline std::string errorOf(const httplib::Result& r) {
  if (!r) return "(no answer)";
  auto v = json::Parse(r->body);
  return v ? v->Get("error").AsString() : "(not JSON: " + r->body + ")";
}

}  // namespace vantle::api::testing
