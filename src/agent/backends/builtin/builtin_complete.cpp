// One streamed model call of the built-in agent: the request, the server-sent events of the
// answer, and the pacing of the "text" and "thinking" events.
#include <fmt/format.h>

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "agent/backends/builtin/builtin.h"
#include "base/strings.h"
#include "json/parse.h"
#include "json/write.h"

namespace vantle::agent {
namespace {

// Ways the body callback stops reading on purpose; never seen outside this file.
const base::Error errStreamEnded{"the stream ended"};
const base::Error errEnoughBody{"enough of the error answer was read"};
const base::Error errChunkFailed{"the service reported an error"};

bool isEqualFold(std::string_view a, std::string_view b) { return base::EqualFold(a, b); }

// Repeats the whole text of one kind so far, at most once per streamPace unless forced.
class pacer {
 public:
  pacer(base::Clock& clock, const EventFunc& emit, std::string_view type, std::string itemID)
      : clock_(clock), emit_(emit), type_(type), itemID_(std::move(itemID)) {}

  void pace(const std::string& text, bool force) {
    if (text.size() == sentSize_) return;
    const base::SteadyTime now = clock_.Steady();
    if (!force && sent_ && now - last_ < streamPace) return;
    emit_(Event{.type = std::string(type_), .itemID = itemID_, .text = text});
    sent_ = true;
    sentSize_ = text.size();
    last_ = now;
  }

 private:
  base::Clock& clock_;
  const EventFunc& emit_;
  std::string_view type_;
  std::string itemID_;
  bool sent_ = false;
  size_t sentSize_ = 0;
  base::SteadyTime last_{};
};

// What the stream has delivered so far.
struct streamState {
  std::string text;
  std::string thinking;
  std::map<int64_t, chatToolCall> calls;  // by the index the service gives
  std::vector<int64_t> order;             // indexes in order of first appearance
  std::optional<Usage> usage;
  std::optional<base::Error> failed;  // an "error" member of a chunk
};

const json::Value* member(const json::Value& obj, std::string_view key) {
  const json::Value* m = obj.Find(key);
  return m == nullptr || m->IsNull() ? nullptr : m;
}

// A string member; false when it is there with another kind (the chunk is then skipped).
bool str(const json::Value& obj, std::string_view key, const std::string** out) {
  *out = nullptr;
  const json::Value* m = member(obj, key);
  if (m == nullptr) return true;
  if (!m->IsString()) return false;
  *out = &m->AsString();
  return true;
}

bool num(const json::Value& obj, std::string_view key, int64_t& out, bool& seen) {
  const json::Value* m = member(obj, key);
  seen = m != nullptr;
  if (m == nullptr) return true;
  if (!m->IsNumber()) return false;
  out = static_cast<int64_t>(m->AsNumber());
  return true;
}

bool isObjectOrAbsent(const json::Value* m) { return m == nullptr || m->IsObject(); }

// Checks that a parsed chunk has the expected shape; a chunk that does not is skipped whole.
bool wellFormed(const json::Value& chunk) {
  if (!chunk.IsObject()) return false;
  const json::Value* err = member(chunk, "error");
  if (!isObjectOrAbsent(err)) return false;
  const std::string* s = nullptr;
  if (err != nullptr && !str(*err, "message", &s)) return false;
  const json::Value* usage = member(chunk, "usage");
  if (!isObjectOrAbsent(usage)) return false;
  if (usage != nullptr) {
    for (std::string_view k : {"prompt_tokens", "completion_tokens", "cost"}) {
      const json::Value* m = member(*usage, k);
      if (m != nullptr && !m->IsNumber()) return false;
    }
    const json::Value* details = member(*usage, "prompt_tokens_details");
    if (!isObjectOrAbsent(details)) return false;
    if (details != nullptr) {
      const json::Value* m = member(*details, "cached_tokens");
      if (m != nullptr && !m->IsNumber()) return false;
    }
  }
  const json::Value* choices = member(chunk, "choices");
  if (choices == nullptr) return true;
  if (!choices->IsArray()) return false;
  for (const json::Value& choice : choices->Items()) {
    if (choice.IsNull()) continue;
    if (!choice.IsObject()) return false;
    const json::Value* delta = member(choice, "delta");
    if (!isObjectOrAbsent(delta)) return false;
    if (delta == nullptr) continue;
    for (std::string_view k : {"content", "reasoning", "reasoning_content"}) {
      if (!str(*delta, k, &s)) return false;
    }
    const json::Value* calls = member(*delta, "tool_calls");
    if (calls == nullptr) continue;
    if (!calls->IsArray()) return false;
    for (const json::Value& call : calls->Items()) {
      if (call.IsNull()) continue;
      if (!call.IsObject()) return false;
      int64_t n = 0;
      bool seen = false;
      if (!num(call, "index", n, seen) || !str(call, "id", &s)) return false;
      const json::Value* fn = member(call, "function");
      if (!isObjectOrAbsent(fn)) return false;
      if (fn != nullptr && (!str(*fn, "name", &s) || !str(*fn, "arguments", &s))) return false;
    }
  }
  return true;
}

// Applies one chunk. False when it carried an error (kept in st.failed).
bool apply(const json::Value& chunk, std::string_view model, streamState& st) {
  const std::string* s = nullptr;
  if (const json::Value* err = member(chunk, "error")) {
    str(*err, "message", &s);
    st.failed = base::Errorf("{} failed: {}", model, s == nullptr ? "" : *s);
    return false;
  }
  if (const json::Value* usage = member(chunk, "usage")) {
    Usage u;
    bool seen = false;
    num(*usage, "prompt_tokens", u.inputTokens, seen);
    num(*usage, "completion_tokens", u.outputTokens, seen);
    if (const json::Value* cost = member(*usage, "cost")) u.costUSD = cost->AsNumber();
    if (const json::Value* details = member(*usage, "prompt_tokens_details")) {
      num(*details, "cached_tokens", u.cachedInputTokens, seen);
    }
    st.usage = u;
  }
  const json::Value* choices = member(chunk, "choices");
  if (choices == nullptr) return true;
  for (const json::Value& choice : choices->Items()) {
    if (choice.IsNull()) continue;
    const json::Value* delta = member(choice, "delta");
    if (delta == nullptr) continue;
    if (str(*delta, "content", &s) && s != nullptr) st.text += *s;
    if (str(*delta, "reasoning", &s) && s != nullptr) st.thinking += *s;
    if (str(*delta, "reasoning_content", &s) && s != nullptr) st.thinking += *s;
    const json::Value* calls = member(*delta, "tool_calls");
    if (calls == nullptr) continue;
    for (const json::Value& entry : calls->Items()) {
      if (entry.IsNull()) continue;
      int64_t index = 0;
      bool seen = false;
      num(entry, "index", index, seen);
      auto [it, added] = st.calls.try_emplace(index);
      if (added) st.order.push_back(index);
      chatToolCall& call = it->second;
      if (str(entry, "id", &s) && s != nullptr && !s->empty()) call.id = *s;
      if (const json::Value* fn = member(entry, "function")) {
        if (str(*fn, "name", &s) && s != nullptr) call.name += *s;
        if (str(*fn, "arguments", &s) && s != nullptr) call.arguments += *s;
      }
    }
  }
  return true;
}

// err, a failed exchange of the client, with the address shown as shownURL does and prefixed;
// still wrapping what the client's error wraps, so the cause can be tested.
base::Error exchangeError(const base::Error& err, const std::string& url, std::string prefix) {
  const std::string text = prefix + ": " + base::ReplaceAll(err.Text(), url, shownURL(url));
  if (err.Causes().empty()) return base::Error(text);
  return base::Errorw(err.Causes().front(), "{}", text);
}

}  // namespace

completion Builtin::complete(const base::Context& ctx, const agent::endpoint& ep,
                             std::string_view model, std::string_view effort,
                             const std::vector<chatMessage>& history,
                             const std::vector<ToolSpec>& tools, std::string_view itemID,
                             const EventFunc& emit) const {
  completion out;
  json::Value messages = json::Value::Array();
  for (const chatMessage& m : history) messages.Push(wire(m));
  json::Value toolList = json::Value::Array();
  for (const ToolSpec& t : tools) {
    toolList.Push(json::Value::Record(
        {{"type", "function"},
         {"function",
          json::Value::Record(
              {{"name", t.name}, {"description", t.description}, {"parameters", t.parameters}})}}));
  }
  json::Value body = json::Value::Record({
      {"model", std::string(model)},
      {"messages", std::move(messages)},
      {"tools", std::move(toolList)},
      {"stream", true},
      {"stream_options", json::Value::Record({{"include_usage", true}})},
  });
  if (!effort.empty()) body.Set("reasoning_effort", std::string(effort));
  auto text = json::Write(body);
  if (!text) {
    out.err = base::Wrap("build request", text.error());
    return out;
  }

  netguard::Request req;
  req.method = "POST";
  req.url = ep.url + "/chat/completions";
  req.body = std::move(*text);
  for (const auto& [name, value] : ep.headers) {
    if (isEqualFold(name, "Content-Type") || isEqualFold(name, "Authorization")) continue;
    req.headers.push_back({name, value});
  }
  req.headers.push_back({"Content-Type", "application/json"});
  req.headers.push_back({"Authorization", "Bearer " + ep.key});

  streamState st;
  pacer textPace(clock(), emit, kEventText, std::string(itemID) + ":text");
  pacer thinkPace(clock(), emit, kEventThinking, std::string(itemID) + ":thinking");
  bool answered = false;
  int status = 0;
  std::string reason;
  std::string errorBody;
  std::string line;    // the unfinished line of the stream
  size_t scanned = 0;  // bytes of line already known to hold no line feed
  std::optional<base::Error> lineErr;

  // One line of the stream; false once the stream is over.
  auto handleLine = [&](std::string_view l) {
    if (!l.empty() && l.back() == '\r') l.remove_suffix(1);
    if (!l.starts_with("data:")) return true;
    const std::string_view payload = base::TrimSpace(l.substr(5));
    if (payload == "[DONE]") return false;
    auto chunk = json::Parse(payload);
    if (!chunk || !wellFormed(*chunk)) return true;
    if (!apply(*chunk, model, st)) return false;
    textPace.pace(st.text, false);
    thinkPace.pace(st.thinking, false);
    return true;
  };

  req.on_body = [&](const netguard::Response& head, std::string_view chunk) -> base::Status {
    if (!answered) {
      answered = true;
      status = head.status;
      reason = head.reason;
    }
    if (status != 200) {
      errorBody.append(chunk.substr(0, maxErrorBody - errorBody.size()));
      if (errorBody.size() >= maxErrorBody) return base::Fail(errEnoughBody);
      return base::Ok();
    }
    line.append(chunk);
    size_t start = 0;
    for (;;) {
      const size_t nl = line.find('\n', std::max(start, scanned));
      if (nl == std::string::npos) break;
      const bool more = handleLine(std::string_view(line).substr(start, nl - start));
      start = nl + 1;
      if (!more) return base::Fail(st.failed ? errChunkFailed : errStreamEnded);
    }
    line.erase(0, start);
    scanned = line.size();
    if (line.size() > maxStreamLine) {
      lineErr = base::Errorf("an event-stream line is longer than {} MiB", maxStreamLine >> 20);
      return base::Fail(*lineErr);
    }
    return base::Ok();
  };

  auto res = client().Do(ctx, req);
  std::optional<base::Error> readErr;
  bool ended = false;  // the stream ended by "[DONE]" or a failed chunk
  if (!res) {
    const base::Error& err = res.error();
    if (err.SameAs(errStreamEnded) || err.SameAs(errChunkFailed)) {
      ended = true;
    } else if (err.SameAs(errEnoughBody)) {
      // the error answer is handled below
    } else if (!answered) {
      out.err = exchangeError(err, req.url, fmt::format("call {}", model));
      return out;
    } else {
      readErr = err;
    }
  } else if (!answered) {
    status = res->status;
    reason = res->reason;
    answered = true;
  }

  if (status != 200) {
    const std::string statusLine =
        reason.empty() ? std::to_string(status) : fmt::format("{} {}", status, reason);
    out.err = base::Errorf("{} answered {}: {}", model, statusLine, apiError(errorBody));
    return out;
  }
  if (!ended && !readErr && !line.empty()) handleLine(line);
  out.usage = st.usage;
  if (st.failed) {
    out.err = *st.failed;
    return out;
  }
  if (readErr && !ctx.Done()) {
    if (lineErr && readErr->SameAs(*lineErr)) {
      out.err = base::Wrap(fmt::format("read {} stream", model), *lineErr);
    } else {
      out.err = exchangeError(*readErr, req.url, fmt::format("read {} stream", model));
    }
    return out;
  }
  if (ctx.Done()) {
    out.err = ctx.Err().error();
    return out;
  }
  textPace.pace(st.text, true);
  thinkPace.pace(st.thinking, true);
  out.reply.role = "assistant";
  out.reply.content = std::move(st.text);
  for (size_t i = 0; i < st.order.size(); ++i) {
    chatToolCall call = std::move(st.calls[st.order[i]]);
    if (call.id.empty()) call.id = fmt::format("{}:call{}", itemID, i);
    out.reply.toolCalls.push_back(std::move(call));
  }
  return out;
}

}  // namespace vantle::agent
