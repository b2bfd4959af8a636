// The agent manager as the engine builds it: the program backends, the session store, the two
// callbacks through which the manager reports back (runs of a document changed, a run was
// stopped), the tool-server entry every outside agent program receives, and the hint for
// agents whose model cannot see images.
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <mutex>

#include <fmt/format.h>

#include "agent/backends/antigravity/antigravity.h"
#include "agent/backends/builtin/builtin.h"
#include "agent/backends/claude/claude.h"
#include "agent/backends/cli/runner.h"
#include "agent/backends/codex/codex.h"
#include "agent/backends/cursor/cursor.h"
#include "agent/backends/pi/pi.h"
#include "agent/manager.h"
#include "agent/store.h"
#include "doc/actor.h"
#include "doc/events.h"
#include "engine/agent_service.h"
#include "engine/engine.h"
#include "fsx/path.h"

namespace vantle::engine {
namespace {

// The entry's command when the program cannot tell its own path: the daemon's name (the
// desktop program is called "vantle" and has no mcp command).
constexpr std::string_view kDaemonName = "vantle-daemon";

// A program backend over its configured path (empty: the backend looks for its program) and,
// for the backends that keep per-run workspaces, their folder.
template <class B>
std::shared_ptr<agent::Backend> program(const std::string& path, std::string workspaces = "") {
  auto b = std::make_shared<B>();
  b->path = path;
  b->process = agent::RunProcess;
  if constexpr (requires { b->workspaces; }) b->workspaces = std::move(workspaces);
  return b;
}

// <home>/<name>, or nothing when the home folder is unknown.
std::string homeFolder(const std::string& home, std::string_view name) {
  return home.empty() ? std::string() : fsx::Join({home, name});
}

std::string ownProgram() {
  char buf[PATH_MAX];
  const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return "";
  return std::string(buf, static_cast<size_t>(n));
}

}  // namespace

agent::MCPServer mcpEntry(std::string_view self, const config::Config& cfg) {
  agent::MCPServer m;
  m.command = self.empty() ? std::string(kDaemonName) : std::string(self);
  m.args = {"mcp", "--require-daemon"};
  m.env["VANTLE_LISTEN"] = cfg.Listen;
  m.env["VANTLE_HOME"] = cfg.Home;
  // The path only: the tool server reads the token itself, so it never shows in a process
  // listing or an agent's configuration.
  if (!cfg.TokenFile.empty()) m.env["VANTLE_TOKEN_FILE"] = cfg.TokenFile;
  return m;
}

std::shared_ptr<agent::Builtin> builtinAgent(const config::Config& cfg) {
  auto b = std::make_shared<agent::Builtin>();
  b->baseURL = cfg.AgentBaseURL;
  b->apiKey = cfg.AgentAPIKey;
  b->piProvider = cfg.AgentPiProvider;
  b->model = cfg.AgentModel;
  b->maxSteps = cfg.AgentMaxSteps;
  b->maxTokens = cfg.AgentMaxTokens;
  for (const std::string& m : cfg.AgentModels) b->models.push_back({.id = m, .name = m});
  b->dir = homeFolder(cfg.Home, "builtin-agent");
  return b;
}

agent::MCPServer AgentService::AgentMCP() const {
  static const std::string self = ownProgram();
  return mcpEntry(self, *eng_.Cfg());
}

std::unique_ptr<agent::Manager> AgentService::newAgents() {
  const config::Config& c = *eng_.Cfg();
  // In display order: codex, claude, cursor, antigravity, pi, then the built-in agent when
  // "builtin_agent" is on.
  std::vector<std::shared_ptr<agent::Backend>> backends;
  backends.push_back(program<agent::Codex>(c.CodexPath));
  backends.push_back(program<agent::Claude>(c.ClaudePath));
  // Without a home folder Cursor keeps its workspaces in the temporary folder.
  backends.push_back(program<agent::Cursor>(c.CursorPath, homeFolder(c.Home, "cursor-workspaces")));
  backends.push_back(
      program<agent::Antigravity>(c.AntigravityPath, homeFolder(c.Home, "antigravity-workspaces")));
  backends.push_back(program<agent::Pi>(c.PiPath));
  if (c.BuiltinAgent) backends.push_back(builtinAgent(c));

  auto m = agent::NewManager(eng_.log(), std::move(backends));
  if (!c.Home.empty()) m->UseStore(agent::Store::New(fsx::Join({c.Home, "agents"}), eng_.log()));
  watchAgents(*m);
  return m;
}

void AgentService::useAgents(std::unique_ptr<agent::Manager> m) {
  watchAgents(*m);
  if (agents_) agents_->StopAll();
  agents_ = std::move(m);
}

void AgentService::watchAgents(agent::Manager& m) {
  m.WatchRuns([this, &m](const std::string& docID) { agentRunsChanged(m, docID); });
  m.OnStop([this](const std::string& docID, const std::string& sessionID) {
    agentStopped(docID, sessionID);
  });
}

void AgentService::agentRunsChanged(agent::Manager& m, const std::string& docID) {
  std::shared_lock gate(agentsGate_);
  if (agentsClosed_) return;
  auto d = eng_.Docs().Get(docID);
  if (!d) return;
  // The mark comes first: a run that starts (and gets its page) after the list is taken keeps its page.
  const uint64_t mark = d->ActorMark();
  std::vector<std::string> running;
  for (const agent::SessionInfo& s : m.Editing(docID)) running.push_back(s.id);
  d->Notify(doc::Event{"agents", json::Value::Record({{"editing", !running.empty()}})});
  d->KeepActorPages(running, mark);
  toldBlind_.keepRunning(m);
}

void AgentService::agentStopped(const std::string& docID, const std::string& sessionID) {
  std::shared_lock gate(agentsGate_);
  if (agentsClosed_) return;
  if (auto d = eng_.Docs().Get(docID)) eng_.Generate()->CancelActor(*d, sessionID);
}

void AgentService::hintTextOnly(const base::Context& ctx, execute::RunResult& res) {
  if (res.images.empty() || !agents_) return;
  auto s = agents_->Get(doc::ActorFrom(ctx));
  if (!s) return;
  const agent::SessionInfo info = s->Info();
  auto status = agents_->Probed(info.backend);
  if (!status) return;
  const std::string model = info.model.empty() ? status->defaultModel : info.model;
  auto it = std::find_if(status->models.begin(), status->models.end(),
                         [&](const agent::Model& m) { return m.id == model; });
  if (it == status->models.end() || !it->textOnly) return;
  if (!toldBlind_.add(info.id)) return;
  res.warnings.push_back(fmt::format(
      "{} cannot see images, so these screenshots never reach you; check the layout with "
      "Get(nodeId, (n, c) => c.problems && Print(n.name, c.problems)) instead",
      model));
}

bool agentSet::add(std::string_view id) {
  std::lock_guard lock(mu_);
  return ids_.emplace(id).second;
}

bool agentSet::contains(std::string_view id) const {
  std::lock_guard lock(mu_);
  return ids_.contains(id);
}

void agentSet::keepRunning(const agent::Manager& m) {
  std::lock_guard lock(mu_);
  std::erase_if(ids_, [&](const std::string& id) {
    auto s = m.Get(id);
    return !s || !s->Info().running;
  });
}

}  // namespace vantle::engine
