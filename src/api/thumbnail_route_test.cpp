// GET /api/documents/{id}/thumbnail over the daemon's real server, with a recording renderer.
#include <memory>
#include <string>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "api/daemon_testing.h"
#include "api/new_server.h"
#include "api/server_testing.h"
#include "engine/engine_testing.h"
#include "execute/capture/fake_capturer.h"
#include "fsx/path.h"
#include "fsx/testdir.h"

namespace vantle::api {
namespace {

using ::testing::HasSubstr;
using testing::D;
using testing::errorOf;

// The daemon's server with its log kept, so the route's log line can be read.
struct LoggedDaemon {
  engine::testing::Home home;
  std::shared_ptr<config::Config> cfg = std::make_shared<config::Config>(home.cfg);
  std::shared_ptr<engine::Engine> eng = engine::Engine::New(cfg, base::Logger::Discard());
  std::shared_ptr<std::string> logs = std::make_shared<std::string>();
  // The server logs from its own threads while the test reads, so both sides lock this.
  std::shared_ptr<std::mutex> logMu = std::make_shared<std::mutex>();
  std::unique_ptr<Server> server;
  std::thread serving;

  LoggedDaemon() {
    // The sink holds its own shared pointers to the text and the mutex, so both live as long as
    // the logger does.
    auto s = NewServer(eng, base::Logger([logs = logs, mu = logMu](std::string_view r) {
                         std::lock_guard lock(*mu);
                         *logs += r;
                       }),
                       {.config = cfg, .web = &testing::WebTree()});
    EXPECT_TRUE(s) << (s ? "" : s.error().Text());
    server = std::move(*s);
    // Port 0 lets the system pick a free port. Binding before the thread starts puts the real
    // address in cfg->Listen before the first request is served.
    auto bound = server->Bind("127.0.0.1:0");
    EXPECT_TRUE(bound);
    cfg->Listen = *bound;
    serving = std::thread([this] { (void)server->Serve(); });
  }
  // Stop lets Serve return, which join waits for; a thread still joinable when its member is
  // destroyed would end the process. The server was built on the engine, so it goes before the
  // engine is closed.
  ~LoggedDaemon() {
    server->Stop();
    serving.join();
    server.reset();
    eng->Close();
  }
  std::string log() const {
    std::lock_guard lock(*logMu);
    return *logs;
  }
  httplib::Result Get(const std::string& path) {
    httplib::Client c("127.0.0.1", server->Port());
    c.set_read_timeout(30);
    return c.Get(path);
  }
  // A saved project holding one frame.
  std::string project() {
    auto d = eng->Create(base::Background(), "P");
    EXPECT_TRUE(d) << (d ? "" : d.error().Text());
    json::Value kids = doc::testing::JSON(
        R"([{"id":"card","type":"frame","layout":"none","width":120,"height":80}])");
    EXPECT_TRUE((*d)->Mutate([&](schema::Document& work) {
      schema::SetChildren(work.Root, kids);
      return base::Ok();
    }));
    EXPECT_TRUE((*d)->Save());
    return (*d)->ID();
  }
};

// One daemon and one project go through three states in turn: no renderer, one that fails, one
// that works. The first must be checked before SetRenderer ends it.
TEST(ThumbnailRoute, AnswersThePictureOrWhyNot) {
  LoggedDaemon daemon;
  const std::string id = daemon.project();

  // No renderer ("renderer" is "none" here): no thumbnail, nothing cached.
  auto none = daemon.Get(D(id) + "/thumbnail");
  ASSERT_TRUE(none);
  EXPECT_EQ(none->status, 404);
  EXPECT_EQ(errorOf(none), "no thumbnail");
  const std::string cache =
      fsx::Join({daemon.home.cfg.Home, "cache", "thumbnails", id + ".png"});
  EXPECT_FALSE(std::filesystem::exists(cache));
  auto unknown = daemon.Get(D("nosuchid") + "/thumbnail");
  ASSERT_TRUE(unknown);
  EXPECT_EQ(unknown->status, 404);

  auto fake = std::make_shared<execute::testing::FakeCapturer>();
  // The client gets only a general message for this failure, while the log line carries the cause
  // after "card", the frame's id from project().
  fake->failure = base::Error("tab crashed");
  daemon.eng->Exec().SetRenderer(fake);
  auto failed = daemon.Get(D(id) + "/thumbnail");
  ASSERT_TRUE(failed);
  EXPECT_EQ(failed->status, 500);
  EXPECT_EQ(errorOf(failed), "could not render the thumbnail");
  const std::string line = daemon.log();
  EXPECT_THAT(line, HasSubstr("level=WARN"));
  EXPECT_THAT(line, HasSubstr("thumbnail"));
  EXPECT_THAT(line, HasSubstr("id=" + id));
  EXPECT_THAT(line, HasSubstr("capture card: tab crashed"));

  // The same project is asked for again: a 200 now shows that the failure was not kept as its
  // answer.
  fake->failure.reset();
  auto ok = daemon.Get(D(id) + "/thumbnail");
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok->status, 200);
  EXPECT_EQ(ok->get_header_value("Content-Type"), "image/png");
  EXPECT_EQ(ok->get_header_value("Cache-Control"), "no-cache");
  // The expected body is built from the newest capture and the number recorded so far; with two
  // recorded it would end in "-bytes-2".
  EXPECT_EQ(ok->body, fake->captures().back().format + "-bytes-" +
                          std::to_string(fake->captures().size()));
}

}  // namespace
}  // namespace vantle::api
