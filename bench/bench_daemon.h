// A daemon in this process for the benchmarks of its routes: the real engine and HTTP server on
// a free loopback port, a token, no renderer and no web fonts, and one new project open.
#pragma once

#include <memory>
#include <string>
#include <thread>

#include "api/new_server.h"
#include "base/context.h"
#include "base/log.h"
#include "config/config.h"
#include "design_document.h"
#include "doc/document.h"
#include "engine/engine.h"
#include "fsx/testdir.h"
#include "json/write.h"

namespace vantle::bench {

struct BenchDaemon {
  fsx::TestDir home;
  std::shared_ptr<config::Config> cfg = std::make_shared<config::Config>();
  std::shared_ptr<engine::Engine> eng;
  std::unique_ptr<api::Server> server;
  std::thread serving;
  std::string docID;
  std::string docPath;

  BenchDaemon() {
    cfg->Home = home.Path();
    cfg->Renderer = "none";
    cfg->DisableWebFonts = true;
    cfg->Token = "bench-token";
    eng = engine::Engine::New(cfg, base::Logger::Discard());
    server = std::move(*api::NewServer(eng, base::Logger::Discard(), {.config = cfg}));
    cfg->Listen = *server->Bind("127.0.0.1:0");
    serving = std::thread([this] { (void)server->Serve(); });
    auto d = eng->Create(base::Background(), "bench");
    docID = (*d)->ID();
    docPath = (*d)->Path();
  }
  // Opens a generated design document of about nodes nodes (design_document.h), written into
  // the home folder under name, and returns its id.
  std::string OpenDesign(size_t nodes, const std::string& name, uint64_t seed = 1) {
    const std::string path = home / (name + ".vnt");
    fsx::TestDir::Write(path, *json::Write(MakeDesignDocument(nodes, seed), {.indent = true}));
    return (*eng->Open(base::Background(), path))->ID();
  }

  ~BenchDaemon() {
    server->Stop();
    serving.join();
    eng->Close();
  }
};

}  // namespace vantle::bench
