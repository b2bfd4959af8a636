// Self-update of the vantle program end to end: a copy of the program in a folder of its own,
// a release served over TLS from loopback and signed with a key made here; the page downloads
// and installs it, and restart_app starts the new program from that folder.
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "desktop/updater/testing/fake_release.h"
#include "json/write.h"
#include "platform/zip/zip_testing.h"
#include "session.h"

namespace vantle::e2e {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using desktop::updater::testing::FakeServer;
using desktop::updater::testing::ReleaseKey;
using desktop::updater::testing::TestTls;

const std::string kBin = VANTLE_DESKTOP_BIN_DIR;
const char* kReady = "return document.readyState === 'complete' && !!window.__VANTLE_DESKTOP__";

class UpdateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::string missing = MissingTools(); !missing.empty()) {
      GTEST_SKIP() << "needs " << missing;
    }
    session_ = std::make_unique<Session>();
    ASSERT_TRUE(session_->ok()) << session_->error();
  }
  void TearDown() override {
    if (session_ && HasFailure()) {
      for (const auto& l : logs_) std::cerr << "--- " << l << "\n" << Session::ReadFile(l);
    }
    session_.reset();
  }

  std::string Invoke(const std::string& name, std::string* err) {
    json::Value v = session_->Eval(
        "return await window.__VANTLE_DESKTOP__.invoke(" + json::Write(json::Value(name)).value() +
            ")",
        err, 120s);
    return json::Write(v).value_or("?");
  }

  std::unique_ptr<Session> session_;
  std::vector<std::string> logs_;
};

TEST_F(UpdateTest, DownloadAndInstallThenRestartRunsTheNewProgram) {
  const fs::path root = session_->root();
  const fs::path app = root / "installed";
  fs::create_directories(app);
  fs::copy_file(kBin + "/vantle-e2e", app / "vantle");
  fs::copy_file(kBin + "/vantle-daemon", app / "vantle-daemon");
  fs::create_directories(root / "tls");
  const TestTls tls = TestTls::Make((root / "tls").string());
  const ReleaseKey key;

  // The new program leaves a mark naming itself and ends.
  const fs::path mark = root / "new-program-ran";
  const std::string new_program = "#!/bin/sh\necho \"$0\" > '" + mark.string() + "'\n";
  const std::string new_daemon = "#!/bin/sh\nexit 0\n";
  const std::string archive = zip::testing::MakeZip(
      {{.name = "vantle", .data = new_program}, {.name = "vantle-daemon", .data = new_daemon}});
  FakeServer server(tls);
  server.http().Get("/vantle.zip", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content(archive, "application/zip");
  });
  const std::string manifest = R"({"version": "0.2.0", "notes": "Faster", "pub_date": "2026-12-01",
      "platforms": {"linux-x86_64": {"url": ")" + server.Url("/vantle.zip") +
                               R"(", "signature": ")" + key.Sign(archive) + R"("}}})";
  server.http().Get("/latest.json", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content(manifest, "application/json");
  });

  Launched first = session_->Launch(
      "/usr/bin/env", {"VANTLE_UPDATE_URL=" + server.Url("/latest.json"),
                       "VANTLE_E2E_UPDATE_KEY=" + key.PublicBase64(),
                       "VANTLE_E2E_UPDATE_CA=" + tls.ca_file, (app / "vantle").string()});
  logs_.push_back(first.log);
  ASSERT_TRUE(session_->EvalUntil(kReady, 60s));

  std::string err;
  // The page reads the answer as an object; the control channel writes its keys sorted.
  EXPECT_EQ(Invoke("updater:check", &err),
            R"({"date":"2026-12-01","notes":"Faster","version":"0.2.0"})");
  EXPECT_EQ(err, "");
  EXPECT_EQ(Invoke("updater:download_and_install", &err), "null");
  EXPECT_EQ(err, "");
  EXPECT_EQ(Session::ReadFile((app / "vantle").string()), new_program);
  EXPECT_EQ(Session::ReadFile((app / "vantle-daemon").string()), new_daemon);
  struct stat st{};
  ASSERT_EQ(stat((app / "vantle").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0755u);
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(app)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"vantle", "vantle-daemon"}));

  EXPECT_FALSE(fs::exists(mark));
  EXPECT_EQ(Invoke("restart_app", &err), "null");
  EXPECT_EQ(err, "");
  EXPECT_EQ(session_->Wait(first.pid, 15s), 0);
  auto end = std::chrono::steady_clock::now() + 15s;
  while (!fs::exists(mark) && std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(50ms);
  }
  ASSERT_TRUE(fs::exists(mark));
  EXPECT_EQ(Session::ReadFile(mark.string()), (app / "vantle").string() + "\n");
}

}  // namespace
}  // namespace vantle::e2e
