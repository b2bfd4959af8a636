// The built-in agent's run loop and its tool calls.
#include "agent/backends/builtin/builtin.h"

#include <fmt/format.h>

#include <utility>

#include "base/gofmt.h"
#include "base/strings.h"
#include "json/parse.h"

namespace vantle::agent {

base::Clock& Builtin::clock() const { return now != nullptr ? *now : base::RealClock(); }

const netguard::Client& Builtin::client() const {
  // With http set, the reference points into this object. Otherwise one client, built on the first
  // call, serves every Builtin in the process; C++ makes that first construction safe when several
  // runs reach it at once.
  if (http) return *http;
  static const netguard::Client shared = [] {
    netguard::ClientOptions opts;
    opts.allow_private = true;  // the user names the service, often one on this machine
    return netguard::Client(opts);
  }();
  return shared;
}

// Works in two phases. Until the loop starts, a failed check returns directly and leaves the
// thread file as it was. Inside the loop each pass makes one model call and runs the tools it asks
// for, and every return goes through finish so that the work done so far is kept.
base::Status Builtin::Run(const base::Context& ctx, const Spec& spec, const EventFunc& emit) {
  const agent::endpoint ep = TRY(endpoint());
  if (!spec.tools) return base::Fail("the built-in agent has no tools");

  std::string thread;
  std::vector<chatMessage> history;
  if (!spec.resumeID.empty()) {
    if (!matchesThreadIDPattern(spec.resumeID)) {
      return base::Failf("invalid conversation id {}", base::Quote(spec.resumeID));
    }
    thread = spec.resumeID;
    history = TRY(load(thread));
  } else {
    thread = newThreadID();
  }
  emit(Event{.type = std::string(kEventStarted), .threadID = thread});

  chatMessage prompt{.role = "user", .content = spec.prompt};
  for (const std::string& path : spec.images) prompt.images.push_back(TRY(dataURL(path)));
  history.push_back(std::move(prompt));

  std::string model = spec.model;
  if (model.empty()) model = this->model;
  if (model.empty() && !ep.models.empty()) model = ep.models.front().id;
  if (model.empty()) return base::Fail("no model: set agent_model in ~/.vantle/config.json");

  // Has to wait until the model is settled, since textOnly lists models by id and the choice may
  // have come from the run, the settings or the endpoint.
  const bool textOnly = ep.textOnly.contains(model);
  if (textOnly && !spec.images.empty()) {
    return base::Failf("{} takes no images; remove the attachments or pick another model", model);
  }
  const int steps = maxSteps != 0 ? maxSteps : DefaultBuiltinMaxSteps;
  const int64_t budget = maxTokens != 0 ? maxTokens : DefaultBuiltinMaxTokens;
  const std::vector<ToolSpec> tools = spec.tools->Specs();

  // From here on every way out keeps the thread as it then stands.
  auto finish = [&](base::Status st) {
    // save takes the history by value, so the answers it adds for unanswered calls reach the file
    // but not this vector.
    save(thread, history);
    return st;
  };
  Usage totals;
  for (int step = 1; step <= steps; ++step) {
    // Checked before a call and not during it, so a run can end above its budget: with the default
    // of 2,000,000, a run at 1,999,000 still makes another call. Cached input is not added on top,
    // and the count starts from zero in each run, resumed or not.
    const int64_t used = totals.inputTokens + totals.outputTokens;
    if (used >= budget) {
      return finish(
          base::Failf("stopped after using {} tokens (agent_max_tokens is {})", used, budget));
    }
    // Changes the history itself, so the images dropped here are missing from the saved thread
    // too. Once a tool has returned screenshots, the images of the prompt go as well.
    keepLastImages(history);
    const std::string itemID = fmt::format("{}:{}", thread, step);
    completion call = complete(ctx, ep, model, spec.effort, history, tools, itemID, emit);
    // Comes before the error check so that a failed call's tokens are still counted. The event
    // carries the running totals: calls of 100 and 50 input tokens report 100, then 150.
    if (call.usage) {
      totals.inputTokens += call.usage->inputTokens;
      totals.cachedInputTokens += call.usage->cachedInputTokens;
      totals.outputTokens += call.usage->outputTokens;
      totals.costUSD += call.usage->costUSD;
      totals.turns += 1;
      emit(Event{.type = std::string(kEventUsage), .usage = totals});
    }
    // The reply of a failed call is not added, so the thread ends with the last message that was
    // complete.
    if (call.err) return finish(base::Fail(*call.err));
    history.push_back(call.reply);
    if (call.reply.toolCalls.empty()) return finish(base::Ok());

    std::vector<std::string> screenshots;
    // No early exit on cancellation: callTool then refuses the remaining calls, and each call
    // still gets its tool message, which chat-completions services expect.
    for (const chatToolCall& tc : call.reply.toolCalls) {
      toolAnswer answer = callTool(ctx, *spec.tools, tc, emit);
      chatMessage msg{.role = "tool", .content = std::move(answer.text), .toolCallID = tc.id};
      if (!answer.images.empty() && textOnly) {
        msg.content += fmt::format("\n[{} screenshot(s) not shown: {} takes text only]",
                                   answer.images.size(), model);
      }
      history.push_back(std::move(msg));
      for (std::string& img : answer.images) screenshots.push_back(std::move(img));
    }
    // Must follow all the tool messages, because these have to come straight after the assistant
    // message they answer. Gathering the images of one step in a single message also lets
    // keepLastImages keep them together.
    if (!screenshots.empty() && !textOnly) {
      history.push_back(chatMessage{.role = "user",
                                    .content = "Screenshots returned by the tool calls above.",
                                    .images = std::move(screenshots)});
    }
    if (ctx.Done()) return finish(ctx.Err());
  }
  return finish(base::Failf("stopped after {} model calls (agent_max_steps)", steps));
}

// Emits the call twice under the same item id, first as running and then with its outcome.
// Failures come back as answer text, not as an error, so the model can read them and the run goes
// on.
Builtin::toolAnswer Builtin::callTool(const base::Context& ctx, Toolbox& tools,
                                      const chatToolCall& call, const EventFunc& emit) const {
  std::string args(base::TrimSpace(call.arguments));
  // An empty text is not valid JSON, so a call sent without arguments would otherwise be refused
  // below.
  if (args.empty()) args = "{}";
  auto parsed = json::Parse(args);

  ToolCall record{.kind = "mcp", .server = "vantle", .name = call.name, .status = "running"};
  if (parsed) record.input = *parsed;
  emit(Event{.type = std::string(kEventTool), .itemID = call.id, .tool = record});

  std::string refusal;
  if (ctx.Done()) {
    refusal = "Stopped by the user.";
  } else if (!parsed) {
    refusal = "The arguments are not valid JSON: " + truncate(call.arguments, 200);
  }
  if (!refusal.empty()) {
    record.status = "failed";
    emit(Event{.type = std::string(kEventTool), .itemID = call.id, .tool = record});
    return toolAnswer{.text = std::move(refusal)};
  }

  toolAnswer answer;
  auto out = tools.Call(ctx, call.name, args);
  if (!out) {
    record.status = "failed";
    record.output = out.error().Text();
    answer.text = "Error: " + out.error().Text();
  } else {
    record.output = truncate(out->text, maxToolOutputShown);
    // A tool that reports an error itself still hands its text and images to the model; only the
    // status shown differs.
    record.status = out->isError ? "failed" : "completed";
    for (const std::string& img : out->images) {
      answer.images.push_back("data:image/png;base64," + img);
    }
    if (!answer.images.empty()) record.image = answer.images.front();
    answer.text = out->text;
  }
  emit(Event{.type = std::string(kEventTool), .itemID = call.id, .tool = record});
  return answer;
}

}  // namespace vantle::agent
