// Test helpers for the built-in agent: a fake chat-completions service on 127.0.0.1 that answers
// scripted event streams in turn and records every request, builders of event-stream chunks,
// and a toolbox whose answers are scripted. Header-only, for the agent tests and the benchmark.
#pragma once

#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "agent/backend.h"
#include "json/parse.h"
#include "json/value.h"
#include "json/write.h"

namespace vantle::agent::testing {

// One scripted answer of the fake service.
struct ChatAnswer {
  int status = 200;
  std::string body = {};  // sent whole, at once
  std::string type = "text/event-stream";
  // Hold the request without answering until the service is released or destroyed.
  bool hangBeforeAnswer = false;
  // After sending body, keep the stream open until the service is released or destroyed.
  bool holdOpen = false;
  // After sending body as a chunked stream, drop the connection without ending the stream.
  bool cutOff = false;
};

// A request the fake service received.
struct ChatRequest {
  std::string path;
  httplib::Headers headers;
  std::string body;
  json::Value json;  // the body parsed; null when it does not parse

  std::string Header(const std::string& name) const {
    auto it = headers.find(name);
    return it == headers.end() ? "" : it->second;
  }
};

class FakeChatService {
 public:
  FakeChatService() {
    svr_.set_tcp_nodelay(true);
    // One answer per connection: an idle kept-alive connection would hold up the stop.
    svr_.set_keep_alive_max_count(1);
    svr_.Post(".*", [this](const httplib::Request& req, httplib::Response& res) {
      ChatAnswer a;
      {
        std::unique_lock lock(mu_);
        ChatRequest seen{req.path, req.headers, req.body, nullptr};
        if (auto v = json::Parse(req.body)) seen.json = *v;
        seen_.push_back(std::move(seen));
        cv_.notify_all();
        if (answers_.empty()) {
          res.status = 500;
          res.set_content("no answer scripted", "text/plain");
          return;
        }
        a = std::move(answers_.front());
        answers_.pop_front();
        if (a.hangBeforeAnswer) {
          cv_.wait_for(lock, std::chrono::seconds(10), [&] { return released_; });
          res.status = 503;
          return;
        }
      }
      res.status = a.status;
      if (a.cutOff) {
        res.set_chunked_content_provider(
            a.type.c_str(), [body = a.body, sent = false](size_t, httplib::DataSink& sink) mutable {
              if (sent) return false;  // drops the connection
              sent = true;
              sink.write(body.data(), body.size());
              return true;
            });
        return;
      }
      if (!a.holdOpen) {
        res.set_content(a.body, a.type.c_str());
        return;
      }
      res.set_chunked_content_provider(
          a.type.c_str(),
          [this, body = a.body, sent = false](size_t, httplib::DataSink& sink) mutable {
            if (!sent) {
              sent = true;
              sink.write(body.data(), body.size());
              return true;
            }
            std::unique_lock lock(mu_);
            cv_.wait_for(lock, std::chrono::seconds(10), [&] { return released_; });
            sink.done();
            return true;
          });
    });
    port_ = svr_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { svr_.listen_after_bind(); });
  }
  ~FakeChatService() {
    Release();
    for (int i = 0; i < 2000 && !svr_.is_running(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    svr_.stop();
    if (thread_.joinable()) thread_.join();
  }
  FakeChatService(const FakeChatService&) = delete;
  FakeChatService& operator=(const FakeChatService&) = delete;

  // "http://127.0.0.1:<port>" followed by path.
  std::string URL(const std::string& path = "") const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }

  void Answer(ChatAnswer a) {
    std::lock_guard lock(mu_);
    answers_.push_back(std::move(a));
  }
  // A 200 answer with this event stream.
  void Stream(std::string body) { Answer(ChatAnswer{.body = std::move(body)}); }

  // Lets held requests and open streams end.
  void Release() {
    std::lock_guard lock(mu_);
    released_ = true;
    cv_.notify_all();
  }

  std::vector<ChatRequest> Requests() const {
    std::lock_guard lock(mu_);
    return seen_;
  }
  // Waits up to 10 seconds until n requests came; true when they did.
  bool WaitRequests(size_t n) {
    std::unique_lock lock(mu_);
    return cv_.wait_for(lock, std::chrono::seconds(10), [&] { return seen_.size() >= n; });
  }

 private:
  httplib::Server svr_;
  int port_ = -1;
  std::thread thread_;
  mutable std::mutex mu_;
  std::condition_variable cv_;
  std::deque<ChatAnswer> answers_;
  std::vector<ChatRequest> seen_;
  bool released_ = false;
};

// JSON text of a value built in a test.
inline std::string JSONText(const json::Value& v) { return json::Write(v).value(); }

// An event stream of these payloads, each as a "data:" line and a blank line, closed by
// "data: [DONE]" when done is set.
inline std::string SSE(const std::vector<std::string>& payloads, bool done = true) {
  std::string out;
  for (const std::string& p : payloads) out += "data: " + p + "\n\n";
  if (done) out += "data: [DONE]\n\n";
  return out;
}

// A chunk whose first choice carries this delta.
inline std::string DeltaChunk(json::Value delta) {
  return JSONText(json::Value::Object(
      {{"choices", json::Value::Array({json::Value::Object({{"delta", std::move(delta)}})})}}));
}
inline std::string TextChunk(const std::string& text) {
  return DeltaChunk(json::Value::Object({{"content", text}}));
}
inline std::string ReasoningChunk(const std::string& text) {
  return DeltaChunk(json::Value::Object({{"reasoning", text}}));
}
// A tool-call delta; an empty id or name is left out.
inline std::string CallChunk(int index, const std::string& id, const std::string& name,
                             const std::string& args) {
  json::Value fn = json::Value::Object({{"arguments", args}});
  if (!name.empty()) fn.Set("name", name);
  json::Value call = json::Value::Object({{"index", index}, {"function", fn}});
  if (!id.empty()) call.Set("id", id);
  return DeltaChunk(json::Value::Object({{"tool_calls", json::Value::Array({call})}}));
}
inline std::string UsageChunk(int prompt, int completion, int cached = 0, double cost = 0) {
  json::Value usage =
      json::Value::Object({{"prompt_tokens", prompt}, {"completion_tokens", completion}});
  if (cached != 0) {
    usage.Set("prompt_tokens_details", json::Value::Object({{"cached_tokens", cached}}));
  }
  if (cost != 0) usage.Set("cost", cost);
  return JSONText(json::Value::Object({{"choices", json::Value::Array()}, {"usage", usage}}));
}

// A toolbox whose tools answer from a script; it records every call.
class FakeToolbox : public Toolbox {
 public:
  struct Seen {
    std::string tool;
    std::string arguments;
  };
  std::vector<ToolSpec> list = {ToolSpec{
      "execute", "Runs a script.",
      json::Parse(R"({"type":"object","properties":{"input":{"type":"string"}}})").value()}};
  // The answer of each tool by name; a tool without one answers "ok".
  std::map<std::string, std::function<base::Result<ToolOutput>(const base::Context&)>> answers;

  base::Result<ToolOutput> Call(const base::Context& ctx, std::string_view tool,
                                std::string_view arguments) override {
    {
      std::lock_guard lock(mu_);
      seen_.push_back(Seen{std::string(tool), std::string(arguments)});
    }
    auto it = answers.find(std::string(tool));
    if (it == answers.end()) return ToolOutput{.text = "ok"};
    return it->second(ctx);
  }
  std::vector<ToolSpec> Specs() override { return list; }

  std::vector<Seen> Calls() const {
    std::lock_guard lock(mu_);
    return seen_;
  }

 private:
  mutable std::mutex mu_;
  std::vector<Seen> seen_;
};

}  // namespace vantle::agent::testing
