/*
 * Answers the agent HTTP routes by turning requests into calls on the agent manager and the
 * engine's agent service, and their results or errors into JSON. Handlers resolve the document or
 * session first where the path names one, then check the shape of the body, then make the call; a
 * failed step writes its answer and returns. Two kinds of callers are told apart by the
 * X-Vantle-Agent header: spawn, wait and ask need it, while answers to questions and permission
 * requests are refused with it. The event stream joins a replay of past events to a live queue,
 * using sequence numbers to drop repeats.
 */
#include "api/agents.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <map>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "agent/errors.h"
#include "agent/manager.h"
#include "api/documents.h"
#include "api/guard.h"
#include "api/respond.h"
#include "doc/actor.h"
#include "engine/engine.h"
#include "fsx/file.h"
#include "json/value.h"
#include "webui/content_type.h"

namespace vantle::api {
namespace {

// Body limits of the route table.
constexpr int64_t kRunBody = 67108864;    // 64 MiB: a prompt with its attachments
constexpr int64_t kSpawnBody = 1048576;   // 1 MiB
constexpr int64_t kSmallBody = 65536;     // 64 KiB: wait, ask, question answers
// A decision body is a single short field, such as {"decision": "allow"}.
constexpr int64_t kDecisionBody = 1024;

constexpr std::string_view kInvalidBody = "invalid json body";
// Added to the text of ErrNoSpawn when no valid caller is named, so the client can tell this
// refusal from the manager's own, which has no such ending.
constexpr std::string_view kOnlyStartedAgents = ": only agents the app started can";
constexpr std::string_view kOnlyUser = "only the user answers permission requests and questions";


// Sends the error's own text to the client, with the status agentStatus finds for it.
void writeAgentError(Call& call, const base::Error& err) {
  writeError(call.res, agentStatus(err), err.Text());
}

// Null means the 404 is already written, so the handler must return without writing again.
std::shared_ptr<agent::Session> mustSession(Call& call, engine::AgentService& runs) {
  auto s = runs.Agents().Get(call.PathValue("sid"));
  if (!s) writeError(call.res, 404, agent::ErrNoSession.Text());
  return s;
}

// A decimal integer with an optional sign.
std::optional<int64_t> parseInt(std::string_view s) {
  // from_chars accepts a minus but no plus, so one leading plus is taken off here: "+7" gives 7,
  // "++7" is refused.
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty() || s.front() == '+') return std::nullopt;
  int64_t v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  // The whole text must be used up. "12x" parses as 12 but stops at the x and is refused, as is a
  // number too large for 64 bits.
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return v;
}

// The answers to questions and permission requests are the user's: an agent's own tool server
// (which calls with X-Vantle-Agent) must not approve its own tool calls. Writes the 403.
bool refuseAgent(Call& call) {
  // True means the 403 is written and the handler must stop. Called first in both answer handlers,
  // before the body is looked at.
  if (!agentCaller(call)) return false;
  writeError(call.res, 403, kOnlyUser);
  return true;
}

void agentBackends(Call& call, engine::AgentService& runs) {
  json::Value list = json::Value::Array();
  for (const agent::BackendStatus& s : runs.Agents().Backends(call.Context())) list.Push(s.ToJSON());
  writeJSON(call.res, 200, json::Value::Record({{"backends", list}}));
}

void listAgentSessions(Call& call, engine::AgentService& runs) {
  // A null document means mustDoc has already answered, as with mustSession.
  auto d = mustDoc(call);
  if (!d) return;
  json::Value list = json::Value::Array();
  for (const agent::SessionInfo& s : runs.Agents().List(d->ID())) list.Push(s.ToJSON());
  writeJSON(call.res, 200, json::Value::Record({{"sessions", list}}));
}

// Starts a run, or continues a session when the body names one. The 202 carries the session's info
// while the agent may still be working; progress is read from the session's events.
void runAgent(Call& call, engine::AgentService& runs) {
  auto d = mustDoc(call);
  if (!d) return;
  // An empty result here means the error is already written. Where decodeBody gets true as a
  // second argument, the handler writes its own message instead.
  auto body = decodeBody(call);
  if (!body) return;
  auto req = engine::AgentRequest::FromJSON(*body);
  if (!req) return writeError(call.res, 400, kInvalidBody);
  auto s = runs.RunAgent(call.Context(), *d, std::move(*req));
  if (!s) return writeAgentError(call, s.error());
  writeJSON(call.res, 202, (*s)->Info().ToJSON());
}

void getAgentSession(Call& call, engine::AgentService& runs) {
  auto s = mustSession(call, runs);
  if (!s) return;
  json::Value events = json::Value::Array();
  for (const agent::Event& e : s->Events()) events.Push(e.ToJSON());
  writeJSON(call.res, 200,
            json::Value::Record({{"session", s->Info().ToJSON()}, {"events", events}}));
}

// Subscribe hands over the past events together with a queue of live ones. The past ones are
// encoded here as the replay; the frame source then encodes live ones as the stream asks for them.
// An event's seq doubles as the id of its frame.
void agentEvents(Call& call, engine::AgentService& runs) {
  auto s = mustSession(call, runs);
  if (!s) return;
  agent::Session::Subscription sub = s->Subscribe();
  // The highest "seq" sent: a live event at or below it was in the replay already.
  auto last = std::make_shared<int64_t>(0);
  std::vector<StreamFrame> replay;
  replay.reserve(sub.past.size());
  for (const agent::Event& e : sub.past) {
    auto text = agent::EncodeEvent(e);
    if (!text) break;  // an event that cannot be encoded ends the replay
    replay.push_back({std::move(*text), e.seq});
    *last = e.seq;
  }
  std::shared_ptr<base::BoundedQueue<agent::Event>> queue = sub.queue;
  // Gives one frame per call, or reports that nothing came within the wait or that the stream is
  // over. It captures shared pointers by value, so the queue and the counter live as long as the
  // source does.
  FrameSource next = [queue, last](std::chrono::milliseconds wait, StreamFrame& frame) {
    // The deadline is fixed once because skipped repeats go round the loop again. With a wait of
    // 1000 ms and a repeat after 300 ms, the next pop gets about 700 ms, not another full wait.
    const auto until = std::chrono::steady_clock::now() + wait;
    while (true) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          until - std::chrono::steady_clock::now());
      // Past the deadline the remaining time is negative; raising it to zero still lets an event
      // already queued be taken without waiting.
      std::optional<agent::Event> e = queue->PopFor(std::max(left, std::chrono::milliseconds(0)));
      // An empty pop can mean a timeout or a closed queue, and only the second ends the stream.
      if (!e) return queue->Closed() ? Next::kClosed : Next::kIdle;
      // After a replay that ended at seq 3, a live 3 is dropped here and 4 is sent.
      if (e->seq <= *last) continue;
      auto text = agent::EncodeEvent(*e);
      // The same rule as in the replay: nothing is sent past an event that cannot be encoded, so
      // the client sees no gap in the sequence.
      if (!text) return Next::kClosed;
      *last = e->seq;
      frame.data = std::move(*text);
      frame.id = e->seq;
      return Next::kEvent;
    }
  };
  // The subscription's cancel goes along with the frames, so that the stream can unsubscribe when
  // the client leaves.
  call.server().StreamEvents(call, std::move(replay), std::move(next), std::move(sub.cancel));
}

// The client names only an event and a position in its images; the file path comes from the
// session's own record of that prompt.
void agentImage(Call& call, engine::AgentService& runs) {
  auto s = mustSession(call, runs);
  if (!s) return;
  auto seq = parseInt(call.PathValue("seq"));
  auto n = parseInt(call.PathValue("n"));
  if (!seq || !n) return writeError(call.res, 400, "seq and n must be numbers");
  std::string path;
  for (const agent::Event& e : s->Events()) {
    // The sign is checked before the cast to size_t below, where -1 would turn into a huge index.
    // Events of other types do not match, even with the right seq.
    if (e.seq == *seq && e.type == agent::kEventPrompt && *n >= 0 &&
        *n < static_cast<int64_t>(e.images.size())) {
      path = e.images[static_cast<size_t>(*n)];
      break;
    }
  }
  if (path.empty()) return writeError(call.res, 404, "no such image");
  // A recorded image whose file can no longer be read gets the same 404 as one that was not
  // recorded.
  auto data = fsx::ReadFile(path);
  if (!data) return writeError(call.res, 404, "no such image");
  call.res.set_header("Cache-Control", "private, max-age=86400");
  // Worked out before the bytes are moved into the response, since it reads them.
  const std::string type = webui::ContentType(path, *data);
  call.res.status = 200;
  call.res.set_content(std::move(*data), type);
}

// The 200 says that stopping has begun; the run's end shows up in its events. Stopping a run that
// is already over gives 409.
void stopAgent(Call& call, engine::AgentService& runs) {
  if (auto st = runs.Agents().Stop(call.PathValue("sid")); !st) {
    return writeAgentError(call, st.error());
  }
  writeJSON(call.res, 200, json::Value::Record({{"stopping", true}}));
}

// The caller is checked before the body, so a request without a valid agent header gets 403
// whatever it sends. The different faults in the body share one message that tells the agent which
// fields to give.
void spawnAgents(Call& call, engine::AgentService& runs) {
  auto d = mustDoc(call);
  if (!d) return;
  auto caller = agentCaller(call);
  if (!caller) {
    return writeError(call.res, 403, agent::ErrNoSpawn.Text() + std::string(kOnlyStartedAgents));
  }
  constexpr std::string_view bad = "agents must list nodeId and task for each sub-agent";
  auto body = decodeBody(call, true);
  if (!body) return writeError(call.res, 400, bad);
  std::vector<mcp::SubTask> tasks;
  const json::Value list = body->Get("agents");
  // A missing or null list passes this check and is caught by the test for an empty task list
  // further down.
  if (!list.IsArray() && !list.IsNull()) return writeError(call.res, 400, bad);
  if (list.IsArray()) {
    for (const json::Value& item : list.Items()) {
      // Null passes as an absent value here and for the two fields. This loop checks types only;
      // whether a node and task can be used is left to SpawnAgents.
      if (!item.IsObject() && !item.IsNull()) return writeError(call.res, 400, bad);
      const json::Value node = item.Get("nodeId");
      const json::Value task = item.Get("task");
      if ((!node.IsString() && !node.IsNull()) || (!task.IsString() && !task.IsNull())) {
        return writeError(call.res, 400, bad);
      }
      tasks.push_back({.NodeID = node.AsString(), .Task = task.AsString()});
    }
  }
  if (tasks.empty()) return writeError(call.res, 400, bad);
  // The overview the sub-agents are told about is that of the caller's page.
  const base::Context ctx = doc::WithActor(call.Context(), *caller);
  auto answer = runs.SpawnAgents(ctx, *d, *caller, tasks);
  if (!answer) return writeAgentError(call, answer.error());
  writeJSON(call.res, 200, *answer);
}

// Needs no document in its path, because the caller's header already names the parent session. A
// missing or null "ids" is passed on as an empty list.
void waitAgents(Call& call, engine::AgentService& runs) {
  auto caller = agentCaller(call);
  if (!caller) {
    return writeError(call.res, 403, agent::ErrNoSpawn.Text() + std::string(kOnlyStartedAgents));
  }
  auto body = decodeBody(call);
  if (!body) return;
  std::vector<std::string> ids;
  const json::Value list = body->Get("ids");
  if (!list.IsArray() && !list.IsNull()) return writeError(call.res, 400, kInvalidBody);
  if (list.IsArray()) {
    for (const json::Value& id : list.Items()) {
      if (!id.IsString() && !id.IsNull()) return writeError(call.res, 400, kInvalidBody);
      ids.push_back(id.AsString());
    }
  }
  auto answer = runs.WaitAgents(call.Context(), *caller, ids);
  if (!answer) return writeAgentError(call, answer.error());
  writeJSON(call.res, 200, *answer);
}

// Serves both a first ask, which brings the questions, and a later one, which brings only the
// "questionId" of a set still waiting or since answered.
void askUser(Call& call, engine::AgentService& runs) {
  auto caller = agentCaller(call);
  if (!caller) return writeError(call.res, 403, "only agents the app started can ask the user");
  // The service reads the questions from the raw text. The body is decoded here as well, only to
  // refuse bad JSON and to pick out the id.
  auto raw = call.Body();
  if (!raw) return writeError(call.res, 400, kInvalidBody);
  auto body = decodeBody(call);
  if (!body) return;
  const json::Value qid = body->Get("questionId");
  if (!qid.IsString() && !qid.IsNull()) return writeError(call.res, 400, kInvalidBody);
  auto answer = runs.AskUser(call.Context(), *caller, qid.AsString(), *raw);
  if (!answer) return writeAgentError(call, answer.error());
  writeJSON(call.res, 200, answer->ToJSON());
}

// Answers are keyed by the text of the question, as in {"answers": {"Which colour?": "Red"}}.
// Types are checked before the manager is called, so a malformed body leaves the question open.
void answerQuestion(Call& call, engine::AgentService& runs) {
  if (refuseAgent(call)) return;
  auto body = decodeBody(call);
  if (!body) return;
  std::map<std::string, std::string> answers;
  const json::Value given = body->Get("answers");
  if (!given.IsObject() && !given.IsNull()) return writeError(call.res, 400, kInvalidBody);
  if (given.IsObject()) {
    for (const json::Member& kv : given.Members()) {
      if (!kv.second.IsString() && !kv.second.IsNull()) {
        return writeError(call.res, 400, kInvalidBody);
      }
      answers[kv.first] = kv.second.AsString();
    }
  }
  const json::Value skipped = body->Get("skipped");
  if (!skipped.IsBool() && !skipped.IsNull()) return writeError(call.res, 400, kInvalidBody);
  // The session and question ids are looked up together, so a valid question id under another
  // session's path gives 404.
  if (auto st = runs.Agents().AnswerQuestion(call.PathValue("sid"), call.PathValue("qid"),
                                            std::move(answers), skipped.AsBool());
      !st) {
    return writeAgentError(call, st.error());
  }
  writeJSON(call.res, 200, json::Value::Record({{"skipped", skipped.AsBool()}}));
}

// The decision is checked before the request is looked up: "Allow" with a capital gives 400 even
// where no request with that id is waiting, while a valid word then gives 404.
void answerPermission(Call& call, engine::AgentService& runs) {
  if (refuseAgent(call)) return;
  constexpr std::string_view bad = R"(decision must be "allow", "auto" or "deny")";
  auto body = decodeBody(call, true);
  if (!body) return writeError(call.res, 400, bad);
  const json::Value given = body->Get("decision");
  if (!given.IsString()) return writeError(call.res, 400, bad);
  const agent::Decision decision{given.AsString()};
  if (!decision.Valid()) return writeError(call.res, 400, bad);
  if (auto st = runs.Agents().Answer(call.PathValue("sid"), call.PathValue("pid"), decision); !st) {
    return writeAgentError(call, st.error());
  }
  writeJSON(call.res, 200, json::Value::Record({{"decision", decision.value}}));
}

}  // namespace

// Matches by the identity of the error and not by its text. ErrNoSpawn wrapped in a longer message
// still gives 403, while a new error that merely has the text of ErrNoSession gives 400.
int agentStatus(const base::Error& err) {
  static const ErrorStatus table[] = {
      {&agent::ErrNoSession, 404},  {&agent::ErrNoPermission, 404}, {&agent::ErrNoQuestion, 404},
      {&agent::ErrBusy, 409},       {&agent::ErrTooManyRuns, 409},  {&agent::ErrNotRunning, 409},
      {&agent::ErrSpawnLimit, 409}, {&agent::ErrNoSpawn, 403},
  };
  return StatusFor(err, table, 400);
}

// An absent or malformed header counts as no caller. Only the form is checked here: a well-formed
// id of no session passes and gets its 404 from the manager later.
std::optional<std::string> agentCaller(const Call& call) {
  std::string header = call.req.get_header_value("X-Vantle-Agent");
  if (!WellFormedAgent(header)) return std::nullopt;
  return header;
}

// TRY returns the first registration error, and the routes after it are then not registered.
// Routes given no limit here use the default of Handle.
base::Status RegisterAgentRoutes(Server& server, engine::AgentService& runs) {
  const std::string d = "/api/documents/{id}";
  const std::string s = "/api/agent/sessions/{sid}";
  TRY(server.Handle("GET /api/agents", WithService(runs, agentBackends)));
  TRY(server.Handle("GET " + d + "/agent/sessions", WithService(runs, listAgentSessions)));
  // Attachments arrive as base64 inside the JSON, which takes 4 bytes for 3, so 64 MiB holds at
  // most 48 MiB of raw data.
  TRY(server.Handle("POST " + d + "/agent/sessions", WithService(runs, runAgent), kRunBody));
  TRY(server.Handle("GET " + s, WithService(runs, getAgentSession)));
  TRY(server.Handle("GET " + s + "/events", WithService(runs, agentEvents)));
  TRY(server.Handle("GET " + s + "/images/{seq}/{n}", WithService(runs, agentImage)));
  TRY(server.Handle("DELETE " + s + "/run", WithService(runs, stopAgent)));
  TRY(server.Handle("POST " + d + "/agent/spawn", WithService(runs, spawnAgents), kSpawnBody));
  TRY(server.Handle("POST /api/agent/wait", WithService(runs, waitAgents), kSmallBody));
  TRY(server.Handle("POST /api/agent/ask", WithService(runs, askUser), kSmallBody));
  TRY(server.Handle("POST " + s + "/questions/{qid}", WithService(runs, answerQuestion),
                    kSmallBody));
  TRY(server.Handle("POST " + s + "/permissions/{pid}", WithService(runs, answerPermission),
                    kDecisionBody));
  return base::Ok();
}

}  // namespace vantle::api
