#include "api/new_server.h"

#include "api/agents.h"
#include "api/assets.h"
#include "api/comments.h"
#include "api/documents.h"
#include "api/figma.h"
#include "api/health.h"
#include "api/render_routes.h"
#include "api/skills.h"
#include "api/settings.h"
#include "engine/engine.h"

namespace vantle::api {

base::Result<std::unique_ptr<Server>> NewServer(std::shared_ptr<engine::Engine> eng,
                                                base::Logger log, NewServerOptions opts) {
  if (!eng) return base::Fail("new server: no engine");
  ServerOptions so;
  so.config = opts.config ? opts.config : eng->Cfg();
  so.engine = std::move(eng);
  so.logger = log;
  so.web = opts.web;
  // The settings screen's service, over the home folder, handing every saved change to the
  // engine. Without it the daemon still runs; only the settings routes fail.
  auto svc = settings::Service::New(
      so.config->Home, [e = so.engine](const config::Config& cfg) { e->ApplySettings(cfg); });
  if (svc) {
    so.settings = std::move(*svc);
  } else {
    log.Error("settings unavailable", {{"err", svc.error()}});
  }
  auto server = std::make_unique<Server>(std::move(so));
  // Registered in the order of the route table; the web client answers at "/" (the Server's
  // own fallback).
  TRY(RegisterHealth(*server));
  // Each route group takes the part or capability of the engine it uses; the server keeps the
  // engine, and so all of them, alive.
  engine::Engine& e = *server->engine();
  TRY(RegisterDocumentRoutes(*server, e, e.Projects()));
  TRY(RegisterRenderRoutes(*server, e.Exec(), e.Projects()));
  TRY(RegisterAssetRoutes(*server, e.Projects()));
  TRY(RegisterFigmaRoutes(*server, e.Projects()));
  TRY(RegisterCommentRoutes(*server, e.Comments()));
  TRY(RegisterAgentRoutes(*server, e.AgentRuns()));
  TRY(RegisterSkillRoutes(*server, e.Skills()));
  TRY(RegisterSettingsRoutes(*server));
  return server;
}

}  // namespace vantle::api
