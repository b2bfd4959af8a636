// The daemon's HTTP handler as `serve` runs it: the Server with every route of the API
// registered against one engine.
#pragma once

#include <memory>

#include "api/server.h"
#include "base/error.h"
#include "base/log.h"

namespace vantle::engine {
class Engine;
}

namespace vantle::api {

// What a caller may set beyond the engine and the logger.
struct NewServerOptions {
  // The shared settings record the guard reads on every request (token, allowed origins, the
  // bound listen address). nullptr: the engine's Cfg.
  std::shared_ptr<const config::Config> config;
  // The web client's files; nullptr: the build compiled into the program.
  const embed::Tree* web = nullptr;
};

// Builds the Server for eng (required; built and closed by the caller, never by the Server)
// with the routes of the table registered in order and the web client at "/". Fails only when
// a route cannot be registered, which is a defect of the table.
base::Result<std::unique_ptr<Server>> NewServer(std::shared_ptr<engine::Engine> eng,
                                                base::Logger log,
                                                NewServerOptions opts = {});

}  // namespace vantle::api
