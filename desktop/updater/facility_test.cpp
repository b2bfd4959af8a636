/*
 * Runs a Facility against a local TLS server that offers a signed release, with a hand-driven loop
 * in place of the program's event loop. One long test follows the page's order of calls, since
 * each step depends on what the updater kept from the one before: install needs a download, and a
 * download needs a check. Answers are compared as JSON or error text, the form the page would see.
 */
#include "desktop/updater/facility.h"

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <queue>

#include <gtest/gtest.h>

#include "desktop/updater/testing/fake_release.h"
#include "json/write.h"
#include "platform/zip/zip_testing.h"

namespace vantle::desktop::updater {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A stand-in for the event loop: posted functions wait until the test runs them.
class Loop {
 public:
  // The returned function holds a pointer to this Loop, so the Loop must outlive the Facility that
  // posts to it.
  commands::PostToLoop Post() {
    return [this](std::function<void()> fn) {
      std::lock_guard lock(mu_);
      queue_.push(std::move(fn));
      cv_.notify_one();
    };
  }
  // Runs posted functions until one answer came, or fails after a while.
  bool RunUntil(const std::function<bool()>& done) {
    // One deadline covers the whole run, not each wait.
    auto end = std::chrono::steady_clock::now() + 30s;
    while (!done()) {
      std::function<void()> fn;
      {
        std::unique_lock lock(mu_);
        if (!cv_.wait_until(lock, end, [this] { return !queue_.empty(); })) return false;
        fn = std::move(queue_.front());
        queue_.pop();
      }
      // Runs without the lock, so a function may post another one without blocking itself.
      fn();
    }
    return true;
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  std::queue<std::function<void()>> queue_;
};

// Calls a facility and runs the loop until it answered: the answer as JSON, or "error: <text>".
std::string Call(Facility& f, Loop& loop, std::string_view name) {
  std::optional<commands::Outcome> got;
  // The answer is stored by a function that RunUntil runs on this same thread, so got needs no
  // lock.
  EXPECT_TRUE(f.Handle(name, [&](commands::Outcome o) { got = std::move(o); }));
  if (!loop.RunUntil([&] { return got.has_value(); })) return "no answer";
  if (!*got) return "error: " + got->error();
  return json::Write(**got).value_or("?");
}

TEST(FacilityTest, AnswersOnTheLoopWithNullARecordOrTheErrorText) {
  char tmpl[] = "/tmp/vantle-facility-XXXXXX";
  const fs::path dir = mkdtemp(tmpl);
  fs::create_directories(dir / "tls");
  auto tls = testing::TestTls::Make((dir / "tls").string());
  testing::ReleaseKey key;
  std::ofstream(dir / "vantle") << "old";
  std::ofstream(dir / "vantle-daemon") << "old";
  const std::string archive = zip::testing::MakeZip(
      {{.name = "vantle", .data = "new program"}, {.name = "vantle-daemon", .data = "new daemon"}});
  testing::FakeServer server(tls);
  server.http().Get("/vantle.zip", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content(archive, "application/zip");
  });
  // The signature is made over the exact archive bytes, so the archive has to exist before the
  // manifest.
  const std::string manifest = R"({"version": "0.2.0", "notes": "New", "pub_date": "2026-12-01",
      "platforms": {"linux-x86_64": {"url": ")" + server.Url("/vantle.zip") +
                               R"(", "signature": ")" + key.Sign(archive) + R"("}}})";
  server.http().Get("/latest.json", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content(manifest, "application/json");
  });

  Options o;
  o.manifest_url = server.Url("/latest.json");
  o.public_key = key.PublicBase64();
  o.current_version = "0.1.10";
  o.ca_file = tls.ca_file;
  o.exe = (dir / "vantle").string();
  Loop loop;
  {
    // The inner scope ends the Facility, and with it the worker thread, before the loop and the
    // folder go.
    Facility f(o, loop.Post());
    // An unknown name must return false and leave the answer uncalled.
    EXPECT_FALSE(f.Handle("updater:nothing", [](commands::Outcome) { ADD_FAILURE(); }));
    EXPECT_EQ(Call(f, loop, "updater:install"),
              "error: install update: nothing downloaded: download the update first");
    EXPECT_EQ(Call(f, loop, "updater:check"),
              R"({"version":"0.2.0","notes":"New","date":"2026-12-01"})");
    EXPECT_EQ(Call(f, loop, "updater:download"), "null");
    EXPECT_EQ(Call(f, loop, "updater:install"), "null");
    // Read from the path given as exe, which shows that the running program's own file was
    // replaced.
    std::ifstream in(dir / "vantle");
    std::string installed((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(installed, "new program");
    // An install uses up what the check found: another one starts with a new check.
    EXPECT_EQ(Call(f, loop, "updater:download_and_install"),
              "error: download update: no update found: check for updates first");
    f.Shutdown();
    std::optional<commands::Outcome> late;
    EXPECT_TRUE(f.Handle("updater:check", [&](commands::Outcome o) { late = std::move(o); }));
    // Set without running the loop: after Shutdown, Handle answers directly.
    ASSERT_TRUE(late.has_value());
    EXPECT_EQ(late->error(), commands::kExiting);
  }
  {
    // With no manifest address the Facility still starts and takes calls; it is the check that
    // fails.
    o.manifest_url = "";
    Facility f(o, loop.Post());
    EXPECT_EQ(Call(f, loop, "updater:check"), "error: updates are not set up in this build");
  }
  fs::remove_all(dir);
}

}  // namespace
}  // namespace vantle::desktop::updater
