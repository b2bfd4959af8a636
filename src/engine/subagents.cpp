// What a running agent asks of the engine beyond scripts: sub-agents on layers of its own
// document, waiting for them, and questions to the user.
#include <fmt/format.h>

#include "agent/errors.h"
#include "agent/manager.h"
#include "agent/prompt.h"
#include "agent/questions.h"
#include "base/gofmt.h"
#include "base/strings.h"
#include "engine/agent_service.h"
#include "engine/engine.h"
#include "fsx/path.h"
#include "schema/node.h"

namespace vantle::engine {
namespace {

// Sent as "next" when the whole group started without an error.
constexpr std::string_view kSpawnNext =
    "Call wait_agents to collect their results; keep working on your own part meanwhile.";
constexpr std::string_view kWaitNext = "Some sub-agents are still working: call wait_agents again.";
// The design skill every agent reads.
constexpr std::string_view kDesignSkill = "vantle";

}  // namespace

// Starts one sub-agent for each task, on the document the caller itself works on. Everything that
// can be refused here is checked first and all requests are built before the single Spawn call.
// The answer lists the sessions that started, in task order, with either a hint for the next step
// or the error that cut the group short.
base::Result<json::Value> AgentService::SpawnAgents(const base::Context& ctx, doc::Document& d,
                                                    std::string_view caller,
                                                    const std::vector<mcp::SubTask>& tasks) {
  // 1.-2.
  auto parent = agents_->Get(caller);
  // The caller must be a session the agent manager knows, because the new sessions are started in
  // its name.
  if (!parent) return base::Fail(agent::ErrNoSession);
  if (parent->Info().docID != d.ID()) {
    return base::Fail(base::Errorw(agent::ErrNoSpawn, "{}: sub-agents work on the caller's own document",
                                   agent::ErrNoSpawn));
  }
  // 3.
  auto tree = d.Tree();
  if (!tree) return base::Fail(base::Wrap("read document", tree.error()));
  auto overview = eng_.AppState(ctx, d);
  if (!overview) return base::Fail(base::Wrap("read document state", overview.error()));
  // 4.
  const std::string skill = eng_.Skills().Get(kDesignSkill).value_or("");
  const std::string skillSum = agent::SkillSum(skill);
  const std::string path = d.Path();
  const std::string name = d.Info().Name;
  // Frames, components and pages are the same for the whole group, so they are worked out once
  // from one reading of the document; selection, prompt and brief differ from task to task.
  const std::vector<agent::Frame> frames = framesOf(*overview, std::nullopt);
  const std::vector<agent::Component> components = componentsOn(*tree, *overview);
  const std::vector<agent::Page> pages = promptPages(*overview);
  // 5. Every node is checked before anything starts.
  std::vector<agent::RunRequest> requests;
  for (size_t i = 0; i < tasks.size(); ++i) {
    const mcp::SubTask& task = tasks[i];
    // If the third of three tasks names a missing node, the call fails with "agents[2]: ..." and
    // the two requests already built are dropped, since Spawn has not been called yet.
    schema::Found found = tree->Find(task.NodeID);
    if (!found.ok) {
      return base::Failf("agents[{}]: node {} is not in the document", i,
                         base::Quote(task.NodeID));
    }
    const agent::Selection sel{.id = task.NodeID,
                               .name = schema::StringMember(found.node, "name"),
                               .type = schema::StringMember(found.node, "type")};
    const std::string prompt(base::TrimSpace(task.Task));
    agent::PromptContext pc;
    pc.docPath = path;
    pc.docName = name;
    pc.frames = frames;
    pc.components = components;
    pc.pages = pages;
    pc.selection = sel;
    pc.skill = skill;
    pc.prompt = prompt;
    pc.firstTurn = true;
    pc.task = agent::TaskBrief{.nodeID = sel.id, .nodeName = sel.name};

    agent::RunRequest run;
    run.prompt = prompt;
    // The request carries the sum of the skill text, while the text itself goes into the prompt
    // through pc.skill.
    run.skill = skillSum;
    run.title = sel.name;
    run.selection = sel;
    run.context = agent::BuildPrompt(pc);
    run.workDir = fsx::Dir(path);
    run.mcp = AgentMCP();
    run.stream = streamFeeder();
    // The session id is an argument because it does not exist until Spawn has made the session.
    // The closure holds a bare this, so the service must outlive the runs that use it.
    run.tools = [this](std::string_view sessionID) { return agentToolbox(sessionID); };
    requests.push_back(std::move(run));
  }
  // 6.-7.
  agent::GroupStart started = agents_->Spawn(caller, std::move(requests));
  // Sub-agents begin on the page the caller is on.
  const std::string page = d.PageFor(caller);
  json::Value agents = json::Value::Array();
  // Fewer sessions than tasks may come back. Index i ties a session to its task, which relies on
  // Spawn keeping the order of the requests.
  for (size_t i = 0; i < started.sessions.size(); ++i) {
    const agent::SessionInfo info = started.sessions[i]->Info();
    d.SetActorPage(info.id, page);
    agents.Push(json::Value::Record({{"id", info.id},
                                     {"nodeId", i < tasks.size() ? tasks[i].NodeID : ""},
                                     {"name", info.title}}));
  }
  // 8.
  if (!started.err) {
    // With nothing started the call is a plain failure. If two of three started, it still succeeds
    // and gives those two beside the error text, so the caller learns their ids and can wait for
    // them.
    if (started.sessions.empty()) return base::Fail(started.err.error());
    return json::Value::Record({{"agents", agents}, {"error", started.err.error().Text()}});
  }
  return json::Value::Record({{"agents", agents}, {"next", kSpawnNext}});
}

base::Result<json::Value> AgentService::WaitAgents(const base::Context& ctx,
                                                   std::string_view caller,
                                                   const std::vector<std::string>& ids) {
  return waitAgents(ctx, caller, ids, agentWaitLimit);
}

// Takes the limit as a parameter, which WaitAgents fills with agentWaitLimit. An error from Wait
// is returned as it is, without a partial list.
base::Result<json::Value> AgentService::waitAgents(const base::Context& ctx,
                                                   std::string_view caller,
                                                   const std::vector<std::string>& ids,
                                                   std::chrono::nanoseconds limit) {
  std::vector<agent::ChildResult> results = TRY(agents_->Wait(ctx, caller, ids, limit));
  json::Value list = json::Value::Array();
  int running = 0;
  for (const agent::ChildResult& r : results) {
    if (r.status == "running") ++running;
    list.Push(r.ToJSON());
  }
  json::Value out = json::Value::Record({{"agents", list}, {"running", running}});
  // With three results of which one is "running", the count is 1 and the hint to wait again is
  // added; at 0 the answer has no "next" member.
  if (running > 0) out.Set("next", kWaitNext);
  return out;
}

base::Result<mcp::AskResult> AgentService::AskUser(const base::Context& ctx,
                                                   std::string_view caller,
                                                   std::string_view questionID,
                                                   std::string_view questions) {
  return askUser(ctx, caller, questionID, agentAskLimit, questions);
}

// Asks a new set of questions when questionID is empty, else waits again for the set with that id.
// In the second case the questions text is not parsed and an empty list is handed on.
base::Result<mcp::AskResult> AgentService::askUser(const base::Context& ctx,
                                                   std::string_view caller,
                                                   std::string_view questionID,
                                                   std::chrono::nanoseconds limit,
                                                   std::string_view questions) {
  std::vector<agent::Question> list;
  // With an id the agent only waits again for an earlier set.
  if (questionID.empty()) list = TRY(agent::ParseQuestions(questions));
  auto r = agents_->Ask(ctx, caller, questionID, limit, std::move(list));
  if (!r) {
    // Having no user to ask is an ordinary answer for the agent, so it becomes a successful result
    // with NoUser set; other errors pass through unchanged.
    if (base::Is(r.error(), agent::ErrNoUser)) {
      mcp::AskResult none;
      none.NoUser = true;
      return none;
    }
    return base::Fail(r.error());
  }
  return mcp::AskResult{.QuestionID = r->questionID, .Status = r->status, .Answers = r->answers};
}

}  // namespace vantle::engine
