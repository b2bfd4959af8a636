#include "switch.h"

#include <mutex>
#include <thread>

#include <gtest/gtest.h>
#include <httplib.h>

#include "buildinfo/buildinfo.h"

namespace vantle::cmd {
namespace {

// A health route on 127.0.0.1 that answers with a fixed status and body.
class healthServer {
 public:
  healthServer(int status, std::string body) {
    srv_.Get("/api/health", [this, status, body](const httplib::Request& req, httplib::Response& res) {
      {
        std::lock_guard lock(mu_);
        auth_ = req.get_header_value("Authorization");
      }
      res.status = status;
      res.set_content(body, "application/json");
    });
    port_ = srv_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { srv_.listen_after_bind(); });
    while (!srv_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~healthServer() {
    srv_.stop();
    thread_.join();
  }
  std::string listen() const { return "127.0.0.1:" + std::to_string(port_); }
  std::string auth() {
    std::lock_guard lock(mu_);
    return auth_;
  }

 private:
  httplib::Server srv_;
  int port_ = 0;
  std::thread thread_;
  std::mutex mu_;
  std::string auth_;
};

TEST(ProbeDaemon, Answers) {
  struct probeCase {
    std::string name;
    int status;
    std::string body;
    int expectedPid;
    bool answers;
    std::string version;
    int protocol;
  };
  const std::vector<probeCase> cases = {
      {"any daemon", 200, R"({"pid":41,"version":"0.9.0","protocol":2})", 0, true, "0.9.0", 2},
      {"no protocol", 200, R"({"pid":41,"version":"0.9.0"})", 0, true, "0.9.0", 1},
      {"protocol 0", 200, R"({"pid":41,"protocol":0})", 0, true, "", 1},
      {"undecodable, no pid wanted", 200, "ok", 0, true, "", 1},
      {"the expected pid", 200, R"({"pid":41,"version":"1","protocol":1})", 41, true, "1", 1},
      {"another pid", 200, R"({"pid":42,"version":"1","protocol":1})", 41, false, "", 0},
      {"undecodable with a pid wanted", 200, "ok", 41, false, "", 0},
      {"pid of the wrong type", 200, R"({"pid":"41"})", 41, false, "", 0},
      {"refused token", 401, R"({"error":"unauthorized"})", 0, false, "", 0},
  };
  for (const probeCase& c : cases) {
    healthServer server(c.status, c.body);
    config::Config cfg;
    cfg.Listen = server.listen();
    cfg.Token = "tok";
    daemonProbe p = probeDaemon(cfg, c.expectedPid);
    EXPECT_EQ(p.Answers, c.answers) << c.name;
    EXPECT_EQ(p.Version, c.version) << c.name;
    EXPECT_EQ(p.Protocol, c.protocol) << c.name;
    EXPECT_EQ(p.Listen, cfg.Listen);
    EXPECT_EQ(p.Token, "tok");
    EXPECT_EQ(server.auth(), "Bearer tok") << c.name;
    EXPECT_EQ(p.Compatible(), c.answers && c.protocol == 1) << c.name;
  }
}

TEST(ProbeDaemon, NobodyListening) {
  std::string listen;
  {
    healthServer gone(200, "{}");
    listen = gone.listen();
  }
  config::Config cfg;
  cfg.Listen = listen;
  EXPECT_FALSE(probeDaemon(cfg, 0).Answers);
  cfg.Listen = "not an address";
  EXPECT_FALSE(probeDaemon(cfg, 0).Answers);
}

TEST(ProbeDaemon, MismatchText) {
  buildinfo::SetVersion("0.1.10");
  daemonProbe p{.Listen = "127.0.0.1:1", .Answers = true, .Version = "2.0.0", .Protocol = 2};
  EXPECT_EQ(p.mismatch().Text(),
            "the running Vantle app (version 2.0.0, protocol 2) does not match this vantle mcp "
            "(version 0.1.10, protocol 1): update the older one");
}

}  // namespace
}  // namespace vantle::cmd
