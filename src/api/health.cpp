/*
 * Builds a small JSON record from the server's settings and process facts, afresh for each health
 * request.
 */
#include "api/health.h"

#include <unistd.h>

#include "api/respond.h"
#include "buildinfo/buildinfo.h"

namespace vantle::api {

json::Value HealthAnswer(const config::Config& cfg) {
  return json::Value::Record({
      {"home", cfg.Home},
      {"ok", true},
      {"pid", static_cast<long>(::getpid())},
      {"protocol", kProtocol},
      {"version", buildinfo::Version()},
  });
}

base::Status RegisterHealth(Server& server) {
  return server.Handle("GET /api/health", [](Call& call) {
    // The settings come through the call, so the handler captures nothing that could outlive its
    // owner.
    writeJSON(call.res, 200, HealthAnswer(call.server().config()));
  });
}

}  // namespace vantle::api
