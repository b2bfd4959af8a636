// Self-update of the vantle program end to end: a copy of the program in a folder of its own,
// a release served over TLS from loopback and signed with a key made here; the page downloads
// and installs it, and restart_app starts the new program from that folder. The web client's
// notice and About page drive the same updater.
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
#include "session_test.h"
#include "window_page.h"

namespace vantle::e2e {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using desktop::updater::testing::FakeServer;
using desktop::updater::testing::ReleaseKey;
using desktop::updater::testing::TestTls;

const std::string kUpdateBin = VANTLE_DESKTOP_BIN_DIR;
// The body of a function, hence the return. The !! matters because EvalUntil accepts nothing but a
// boolean true.
const char* kUpdateReady = "return document.readyState === 'complete' && !!window.__VANTLE_DESKTOP__";

// The archive, manifest and keys are members because the server's handlers capture this and answer
// long after Serve has returned. Serve can run once per test: copying the program a second time
// would fail on the files already there.
class UpdateTest : public SessionTest {
 protected:

  std::string Invoke(const std::string& name, std::string* err) {
    // The name is written as JSON, which doubles as a quoted JavaScript string. The answer comes
    // back as JSON text, so a command without a result reads "null". A failed call also yields a
    // value, so callers check err as well. The long limit leaves room for a download.
    json::Value v = session_->Eval(
        "return await window.__VANTLE_DESKTOP__.invoke(" + json::Write(json::Value(name)).value() +
            ")",
        err, 120s);
    return json::Write(v).value_or("?");
  }

  // A release of version whose archive holds a program that leaves a mark naming itself; signed
  // with the key the program trusts, or with another key when forged. Serves the manifest at
  // /latest.json and starts the installed copy of the program with its address.
  struct Served {
    // The server lives as long as this struct, so a test has to hold on to it while the program
    // may still ask for the manifest or the archive.
    std::unique_ptr<FakeServer> server;
    fs::path app, mark;
    Launched launched;
  };
  Served Serve(const std::string& version, bool forged) {
    Served s;
    const fs::path root = session_->root();
    s.app = root / "installed";
    fs::create_directories(s.app);
    // Works on copies, since the update overwrites the program's files and must not touch the
    // built ones. The copy is named vantle to match the entry in the archive.
    fs::copy_file(kUpdateBin + "/vantle-e2e", s.app / "vantle");
    fs::copy_file(kUpdateBin + "/vantle-daemon", s.app / "vantle-daemon");
    fs::create_directories(root / "tls");
    tls_ = TestTls::Make((root / "tls").string());
    s.mark = root / "new-program-ran";
    // $0 is the path the script was started by, so the mark shows not only that the new program
    // ran but from which folder.
    const std::string program = "#!/bin/sh\necho \"$0\" > '" + s.mark.string() + "'\n";
    archive_ = zip::testing::MakeZip(
        {{.name = "vantle", .data = program}, {.name = "vantle-daemon", .data = "#!/bin/sh\n"}});
    // A forged release is signed with this key while the program is still given the public half of
    // key_, so the archive itself is intact and only the signer is wrong.
    const ReleaseKey other;
    manifest_ = R"({"version": ")" + version + R"(", "notes": "", "pub_date": "2026-12-01",
        "platforms": {"linux-x86_64": {"url": "URL", "signature": ")" +
                (forged ? other : key_).Sign(archive_) + R"("}}})";
    s.server = std::make_unique<FakeServer>(tls_);
    // The address is known only once the server exists, so the manifest is first written with a
    // placeholder. The search is case-sensitive and passes over the "url" key before it.
    manifest_.replace(manifest_.find("URL"), 3, s.server->Url("/vantle.zip"));
    s.server->http().Get("/vantle.zip", [this](const httplib::Request&, httplib::Response& res) {
      res.set_content(archive_, "application/zip");
    });
    s.server->http().Get("/latest.json", [this](const httplib::Request&, httplib::Response& res) {
      res.set_content(manifest_, "application/json");
    });
    // Session gives its programs a fixed environment, so the extra variables go in through env. It
    // replaces itself with the program, which keeps the same pid, so waiting for launched.pid
    // waits for the program. The handlers are in place by now, because the program may ask for the
    // manifest as soon as it starts.
    s.launched = session_->Launch(
        "/usr/bin/env", {"VANTLE_UPDATE_URL=" + s.server->Url("/latest.json"),
                         "VANTLE_E2E_UPDATE_KEY=" + key_.PublicBase64(),
                         "VANTLE_E2E_UPDATE_CA=" + tls_.ca_file, (s.app / "vantle").string()});
    logs_.push_back(s.launched.log);
    return s;
  }

  TestTls tls_;
  ReleaseKey key_;
  std::string archive_, manifest_;
};

// The toast whose text contains text, as the page's helpers see it.
std::string Toast(const std::string& text) {
  // Gives a JavaScript expression and not a statement, so callers can put !! before it or
  // .textContent after it. It is undefined while no toast matches.
  return "[...document.querySelectorAll('[data-sonner-toast]')].find(t => t.textContent.includes(" +
         Js(text) + "))";
}

// Drives the updater's commands directly, without the page's buttons. The release is built here
// and not by Serve, so that the installed files can be compared with the exact contents of the
// archive.
TEST_F(UpdateTest, DownloadAndInstallThenRestartRunsTheNewProgram) {
  const fs::path root = session_->root();
  const fs::path app = root / "installed";
  fs::create_directories(app);
  fs::copy_file(kUpdateBin + "/vantle-e2e", app / "vantle");
  fs::copy_file(kUpdateBin + "/vantle-daemon", app / "vantle-daemon");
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
  // Invoke needs the object that the page gets from the program, so no command is sent before it
  // is there.
  ASSERT_TRUE(session_->EvalUntil(kUpdateReady, 60s));

  std::string err;
  // The page reads the answer as an object; the control channel writes its keys sorted.
  EXPECT_EQ(Invoke("updater:check", &err),
            R"({"date":"2026-12-01","notes":"Faster","version":"0.2.0"})");
  EXPECT_EQ(err, "");
  EXPECT_EQ(Invoke("updater:download_and_install", &err), "null");
  EXPECT_EQ(err, "");
  // The whole contents are compared, so a partly written file or one left from the old version
  // would show.
  EXPECT_EQ(Session::ReadFile((app / "vantle").string()), new_program);
  EXPECT_EQ(Session::ReadFile((app / "vantle-daemon").string()), new_daemon);
  struct stat st{};
  ASSERT_EQ(stat((app / "vantle").c_str(), &st), 0);
  // The new file has to be executable, or the restart could not start it.
  EXPECT_EQ(st.st_mode & 0777, 0755u);
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(app)) names.push_back(e.path().filename().string());
  // A directory is listed in no fixed order. The exact list also shows that the install left no
  // temporary or backup file behind.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"vantle", "vantle-daemon"}));

  // Installing alone must not start the new program; only the restart below may leave the mark.
  EXPECT_FALSE(fs::exists(mark));
  EXPECT_EQ(Invoke("restart_app", &err), "null");
  EXPECT_EQ(err, "");
  // Wait gives nothing when the time runs out, which does not equal 0, so this checks both that
  // the old program ended and that it ended cleanly.
  EXPECT_EQ(session_->Wait(first.pid, 15s), 0);
  auto end = std::chrono::steady_clock::now() + 15s;
  // The old program may be gone before the new one has written its mark, so the file is polled
  // for.
  while (!fs::exists(mark) && std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(50ms);
  }
  ASSERT_TRUE(fs::exists(mark));
  // The line break comes from echo.
  EXPECT_EQ(Session::ReadFile(mark.string()), (app / "vantle").string() + "\n");
}

TEST_F(UpdateTest, TheNoticeInstallsTheOfferedVersionAndRestartsIntoIt) {
  // The offered version has to be newer than the program's own for the notice to appear: 0.1.11
  // against 0.1.10.
  Served s = Serve("0.1.11", false);
  WindowPage page(*session_, s.launched.pid);
  ASSERT_TRUE(page.Ready());
  ASSERT_TRUE(page.Until("return !!" + Toast("Vantle 0.1.11 is available"), 30s));
  // At the top right, with its own close button.
  EXPECT_EQ(Json(page.Eval("const t = " + Toast("Vantle 0.1.11 is available") +
                           "; return [t.dataset.yPosition, t.dataset.xPosition, "
                           "!!t.querySelector('[data-close-button]')]")),
            R"(["top","right",true])");
  EXPECT_FALSE(fs::exists(s.mark));
  // The button is looked for inside this toast and by its exact text, so another toast's button
  // cannot be clicked by mistake.
  page.Eval("const b = [..." + Toast("Vantle 0.1.11 is available") +
            ".querySelectorAll('button')].find(b => b.textContent === 'Install and restart');"
            "b.click(); return true");
  // One click covers download, install and restart, hence a longer limit than for restart_app
  // alone.
  EXPECT_EQ(session_->Wait(s.launched.pid, 60s), 0);
  auto end = std::chrono::steady_clock::now() + 15s;
  while (!fs::exists(s.mark) && std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(50ms);
  }
  ASSERT_TRUE(fs::exists(s.mark));
  EXPECT_EQ(Session::ReadFile(s.mark.string()), (s.app / "vantle").string() + "\n");
}

TEST_F(UpdateTest, AForgedReleaseFailsInTheToastAndOnTheAboutPage) {
  Served s = Serve("0.1.11", true);
  WindowPage page(*session_, s.launched.pid);
  ASSERT_TRUE(page.Ready());
  ASSERT_TRUE(page.Until("return !!" + Toast("Vantle 0.1.11 is available"), 30s));
  page.Eval("const b = [..." + Toast("Vantle 0.1.11 is available") +
            ".querySelectorAll('button')].find(b => b.textContent === 'Install and restart');"
            "b.click(); return true");
  ASSERT_TRUE(page.Until("return !!" + Toast("Update failed: "), 60s));
  // The text is kept now, because the toast may be gone by the time the About page is open.
  const std::string failed =
      page.Eval("return " + Toast("Update failed: ") + ".textContent").AsString();
  EXPECT_THAT(failed, ::testing::HasSubstr("signature"));
  page.OpenSettings("About");
  ASSERT_TRUE(page.Until("return !!document.querySelector('[data-testid=about-updates]')"));
  const std::string about =
      page.Eval("return document.querySelector('[data-testid=about-updates]').textContent")
          .AsString();
  // The toast may hold more text than the message, so the About page's text is looked for in the
  // toast's and not the other way round. Both places must report the same failure.
  EXPECT_THAT(failed, ::testing::HasSubstr(about)) << about;
  EXPECT_THAT(about, ::testing::StartsWith("Update failed: "));
  // Nothing was replaced and nothing restarted.
  EXPECT_EQ(Session::ReadFile((s.app / "vantle").string()),
            Session::ReadFile(kUpdateBin + "/vantle-e2e"));
  // A finished restart would have ended this process, so its being alive shows that the old
  // program kept running after the refusal.
  EXPECT_TRUE(Session::Alive(s.launched.pid));
  EXPECT_FALSE(fs::exists(s.mark));
}

}  // namespace
}  // namespace vantle::e2e
