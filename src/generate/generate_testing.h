// For the tests of image generation: a home with documents that keep pending records, a fake
// image service on 127.0.0.1, an orchestrator on a fake clock pointed at it, the two phases of
// a script's Generate without a script, and small pictures encoded for the occasion.
#pragma once

#include <stb_image_write.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "base/base64.h"
#include "base/clock.h"
#include "doc/actor.h"
#include "doc/doc_testing.h"
#include "doc/manager.h"
#include "doc/pending.h"
#include "generate/orchestrator.h"
#include "providers/test_server.h"
#include "schema/node.h"

namespace vantle::generate::testing {

using providers::testing::FakeService;

// A door that handlers wait at until the test opens it.
class Gate {
 public:
  void Wait() {
    std::unique_lock lock(mu_);
    ++waiting_;
    cv_.notify_all();
    cv_.wait(lock, [&] { return open_; });
  }
  void Open() {
    std::lock_guard lock(mu_);
    open_ = true;
    cv_.notify_all();
  }
  // Blocks until n handlers have arrived.
  void Arrivals(int n) {
    std::unique_lock lock(mu_);
    cv_.wait(lock, [&] { return waiting_ >= n; });
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  int waiting_ = 0;
  bool open_ = false;
};

// Waits (up to 20 s) until cond holds; false when it never did.
inline bool Eventually(const std::function<bool()>& cond) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!cond()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

// A PNG or JPEG of w × h pixels.
inline std::string Png(int w, int h) {
  std::vector<unsigned char> pix(static_cast<size_t>(w) * h * 3, 0x80);
  std::string out;
  stbi_write_png_to_func(
      [](void* ctx, void* data, int size) { static_cast<std::string*>(ctx)->append(static_cast<char*>(data), size); },
      &out, w, h, 3, pix.data(), w * 3);
  return out;
}
inline std::string Jpeg(int w, int h) {
  std::vector<unsigned char> pix(static_cast<size_t>(w) * h * 3, 0x80);
  std::string out;
  stbi_write_jpg_to_func(
      [](void* ctx, void* data, int size) { static_cast<std::string*>(ctx)->append(static_cast<char*>(data), size); },
      &out, w, h, 3, pix.data(), 80);
  return out;
}
// The start of a WebP file, enough for sniffing; no size can be read from it.
inline const std::string kWebP("RIFF\x24\0\0\0WEBPVP8 \x18\0\0\0", 20);

// Gemini's answer carrying bytes as its image.
inline std::string GeminiAnswer(std::string_view bytes, std::string_view mime = "image/png") {
  return fmt::format(R"({{"candidates":[{{"content":{{"parts":[{{"inlineData":{{"mimeType":"{}","data":"{}"}}}}]}}}}]}})",
                     mime, base::EncodeBase64(bytes));
}
inline constexpr std::string_view kGeminiPath = "/v1beta/models/gemini-2.5-flash-image:generateContent";
inline constexpr std::string_view kOpenAIPath = "/v1/images/generations";
inline constexpr std::string_view kOpenRouterPath = "/or/images";

// Log records, kept for the test to read.
struct Records {
  std::mutex mu;
  std::vector<std::string> lines;
  base::Logger Logger() {
    return base::Logger([this](std::string_view r) {
      std::lock_guard lock(mu);
      lines.emplace_back(r);
    }, {.level = base::LogLevel::kDebug});
  }
  size_t Count(std::string_view text) {
    std::lock_guard lock(mu);
    size_t n = 0;
    for (const std::string& l : lines) n += l.find(text) != std::string::npos;
    return n;
  }
};

struct Fixture : ::testing::Test {
  doc::testing::Home home;
  std::unique_ptr<doc::Manager> docs = doc::NewManager(home.cfg);
  FakeService svc;
  base::FakeClock clock;
  Records logs;
  std::shared_ptr<Orchestrator> o;
  int made = 0;

  Fixture() { home.cfg.AllowPrivateFetch = true; }
  ~Fixture() override {
    if (o) o->Close();
    docs->Close();
  }

  providers::Clients Local() { return providers::testing::LocalClients(svc); }

  // The orchestrator over the settings and clients; call once per test.
  std::shared_ptr<Orchestrator> Make(providers::Clients c, Options opts = {}) {
    if (!opts.clock) opts.clock = &clock;
    if (!opts.localOffset) opts.localOffset = [](base::SysTime) { return std::chrono::minutes(120); };
    if (!opts.tracer) opts.tracer = [] { return std::optional<trace::Tracer>(); };
    o = New(home.cfg, std::move(c), logs.Logger(), std::move(opts));
    return o;
  }

  // A new document whose root children are children (JSON).
  std::shared_ptr<doc::Document> Open(std::string_view children) {
    auto d = docs->Create(fmt::format("Gen {}", ++made));
    EXPECT_TRUE(d.has_value());
    json::Value kids = doc::testing::JSON(children);
    EXPECT_TRUE((*d)->Mutate([&](schema::Document& work) {
      schema::SetChildren(work.Root, kids);
      return base::Ok();
    }));
    return *d;
  }

  // A script's Generate: prepare, apply inside an edit by actor, launch after its commit (or
  // cancel when the apply step fails). committed, when given, runs between the commit and the
  // launch: a test that reads the placeholder there sees it whatever the job does next (one
  // without a provider fails at once and takes its placeholder out again).
  base::Result<doc::Pending> Generate(doc::Document& d, std::string_view kind,
                                      std::string_view first, std::string_view second = "",
                                      std::string actor = "agent-1",
                                      const std::function<void()>& committed = {}) {
    auto p = TRY(o->Prepare(doc::WithActor(base::Background(), actor), d, kind, first, second, {}, false));
    auto applied = d.MutateBy(actor, [&](schema::Document& work) { return p->Apply(work); });
    if (!applied) {
      o->Cancel(p);
      return base::Fail(applied.error());
    }
    if (committed) committed();
    p->Launch();
    return p->Record();
  }

  static doc::Pending Record(doc::Document& d, const std::string& id) {
    return doc::PendingsOf(d)->GetPending(id).value_or(doc::Pending{});
  }
  // Waits until the record has left "pending" and every job has ended; returns it.
  doc::Pending Settled(doc::Document& d, const std::string& id) {
    EXPECT_TRUE(Eventually([&] { return Record(d, id).Status != "pending" && o->Running() == 0; }))
        << "still pending: " << id;
    return Record(d, id);
  }
  static json::Value Node(doc::Document& d, std::string_view id) {
    auto t = d.Tree();
    schema::Found f = t->Find(id);
    EXPECT_TRUE(f.ok) << id;
    return f.node;
  }
  static std::string Text(const json::Value& v) { return doc::testing::Text(v); }
  size_t Calls(std::string_view path) const {
    size_t n = 0;
    for (const auto& r : svc.Requests()) n += r.path == path;
    return n;
  }
};

}  // namespace vantle::generate::testing
