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
  if (HTTP) return *HTTP;
  static const netguard::Client shared = [] {
    netguard::ClientOptions opts;
    opts.allow_private = true;  // the user names the service, often one on this machine
    return netguard::Client(opts);
  }();
  return shared;
}

base::Status Builtin::Run(const base::Context& ctx, const Spec& spec, const EventFunc& emit) {
  const agent::endpoint ep = TRY(endpoint());
  if (!spec.Tools) return base::Fail("the built-in agent has no tools");

  std::string thread;
  std::vector<chatMessage> history;
  if (!spec.ResumeID.empty()) {
    if (!matchesThreadIDPattern(spec.ResumeID)) {
      return base::Failf("invalid conversation id {}", base::Quote(spec.ResumeID));
    }
    thread = spec.ResumeID;
    history = TRY(load(thread));
  } else {
    thread = newThreadID();
  }
  emit(Event{.Type = std::string(kEventStarted), .ThreadID = thread});

  chatMessage prompt{.role = "user", .content = spec.Prompt};
  for (const std::string& path : spec.Images) prompt.images.push_back(TRY(dataURL(path)));
  history.push_back(std::move(prompt));

  std::string model = spec.Model;
  if (model.empty()) model = Model;
  if (model.empty() && !ep.models.empty()) model = ep.models.front().ID;
  if (model.empty()) return base::Fail("no model: set agent_model in ~/.vantle/config.json");

  const bool textOnly = ep.textOnly.contains(model);
  if (textOnly && !spec.Images.empty()) {
    return base::Failf("{} takes no images; remove the attachments or pick another model", model);
  }
  const int steps = MaxSteps != 0 ? MaxSteps : DefaultBuiltinMaxSteps;
  const int64_t budget = MaxTokens != 0 ? MaxTokens : DefaultBuiltinMaxTokens;
  const std::vector<ToolSpec> tools = spec.Tools->Specs();

  // From here on every way out keeps the thread as it then stands.
  auto finish = [&](base::Status st) {
    save(thread, history);
    return st;
  };
  Usage totals;
  for (int step = 1; step <= steps; ++step) {
    const int64_t used = totals.InputTokens + totals.OutputTokens;
    if (used >= budget) {
      return finish(
          base::Failf("stopped after using {} tokens (agent_max_tokens is {})", used, budget));
    }
    keepLastImages(history);
    const std::string itemID = fmt::format("{}:{}", thread, step);
    completion call = complete(ctx, ep, model, spec.Effort, history, tools, itemID, emit);
    if (call.usage) {
      totals.InputTokens += call.usage->InputTokens;
      totals.CachedInputTokens += call.usage->CachedInputTokens;
      totals.OutputTokens += call.usage->OutputTokens;
      totals.CostUSD += call.usage->CostUSD;
      totals.Turns += 1;
      emit(Event{.Type = std::string(kEventUsage), .Usage = totals});
    }
    if (call.err) return finish(base::Fail(*call.err));
    history.push_back(call.reply);
    if (call.reply.tool_calls.empty()) return finish(base::Ok());

    std::vector<std::string> screenshots;
    for (const chatToolCall& tc : call.reply.tool_calls) {
      toolAnswer answer = callTool(ctx, *spec.Tools, tc, emit);
      chatMessage msg{.role = "tool", .content = std::move(answer.text), .tool_call_id = tc.id};
      if (!answer.images.empty() && textOnly) {
        msg.content += fmt::format("\n[{} screenshot(s) not shown: {} takes text only]",
                                   answer.images.size(), model);
      }
      history.push_back(std::move(msg));
      for (std::string& img : answer.images) screenshots.push_back(std::move(img));
    }
    if (!screenshots.empty() && !textOnly) {
      history.push_back(chatMessage{.role = "user",
                                    .content = "Screenshots returned by the tool calls above.",
                                    .images = std::move(screenshots)});
    }
    if (ctx.Done()) return finish(ctx.Err());
  }
  return finish(base::Failf("stopped after {} model calls (agent_max_steps)", steps));
}

Builtin::toolAnswer Builtin::callTool(const base::Context& ctx, Toolbox& tools,
                                      const chatToolCall& call, const EventFunc& emit) const {
  std::string args(base::TrimSpace(call.arguments));
  if (args.empty()) args = "{}";
  auto parsed = json::Parse(args);

  ToolCall record{.Kind = "mcp", .Server = "vantle", .Name = call.name, .Status = "running"};
  if (parsed) record.Input = *parsed;
  emit(Event{.Type = std::string(kEventTool), .ItemID = call.id, .Tool = record});

  std::string refusal;
  if (ctx.Done()) {
    refusal = "Stopped by the user.";
  } else if (!parsed) {
    refusal = "The arguments are not valid JSON: " + truncate(call.arguments, 200);
  }
  if (!refusal.empty()) {
    record.Status = "failed";
    emit(Event{.Type = std::string(kEventTool), .ItemID = call.id, .Tool = record});
    return toolAnswer{.text = std::move(refusal)};
  }

  toolAnswer answer;
  auto out = tools.Call(ctx, call.name, args);
  if (!out) {
    record.Status = "failed";
    record.Output = out.error().Text();
    answer.text = "Error: " + out.error().Text();
  } else {
    record.Output = truncate(out->Text, maxToolOutputShown);
    record.Status = out->IsError ? "failed" : "completed";
    for (const std::string& img : out->Images) {
      answer.images.push_back("data:image/png;base64," + img);
    }
    if (!answer.images.empty()) record.Image = answer.images.front();
    answer.text = out->Text;
  }
  emit(Event{.Type = std::string(kEventTool), .ItemID = call.id, .Tool = record});
  return answer;
}

}  // namespace vantle::agent
