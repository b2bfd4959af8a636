// Test helpers for the engine: a home folder of its own and an engine over it.
#pragma once

#include <sys/stat.h>

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "config/config.h"
#include "doc/doc_testing.h"
#include "engine/engine.h"
#include "fsx/testdir.h"
#include "json/parse.h"
#include "json/write.h"

namespace vantle::engine::testing {

// Settings over a fresh home folder, as loaded at start but without the process environment;
// the renderer is off unless a test turns it on.
struct Home {
  fsx::TestDir dir;
  config::Config cfg;
  Home() {
    auto loaded = config::LoadFrom(dir.Path(), [](std::string_view) { return std::string(); });
    EXPECT_TRUE(loaded) << loaded.error().Text();
    if (loaded) cfg = *loaded;
    cfg.Renderer = "none";
  }
  std::shared_ptr<Engine> Start() const { return Engine::New(cfg, base::Logger::Discard()); }
};

using doc::testing::JSON;
using doc::testing::Text;

inline void WriteProgram(const std::string& path) {
  fsx::TestDir::Write(path, "#!/bin/sh\n");
  ::chmod(path.c_str(), 0755);
}

}  // namespace vantle::engine::testing
