// A project in a temporary home holding a generated design document, opened through the real
// document manager: the starting point of the benchmarks that change documents.
#pragma once

#include <memory>
#include <string>

#include "design_document.h"
#include "config/config.h"
#include "doc/manager.h"
#include "fsx/testdir.h"
#include "json/write.h"

namespace vantle::bench {

struct BenchProject {
  fsx::TestDir home;
  config::Config cfg;
  std::unique_ptr<doc::Manager> manager;
  std::shared_ptr<doc::Document> d;

  explicit BenchProject(size_t nodes) {
    cfg.Home = home.Path();
    const std::string path = home / "bench.vnt";
    fsx::TestDir::Write(path, *json::Write(MakeDesignDocument(nodes), {.indent = true}));
    manager = doc::NewManager(cfg);
    d = *manager->Open(path);
  }
};

}  // namespace vantle::bench
