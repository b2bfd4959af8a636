// The real vantle-daemon, started as the desktop program starts it: from the folder the build
// copies it into, with a temporary home folder.
#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "base/scoped_env.h"
#include "desktop/daemon/daemon.h"
#include "json/parse.h"

namespace vantle::desktop::daemon {
namespace {

namespace fs = std::filesystem;

// Runs one daemon through its whole life: start, health check, token check, files on disk, stop.
// The pid from the health reply and the two file paths are gathered while it runs, because the
// checks after stop need them.
TEST(RealDaemonTest, StartsServesWithTheTokenAndStops) {
  // mkdtemp replaces the X's in this buffer, so the string must be writable and is only used as a
  // path afterwards.
  std::string tmpl = (fs::temp_directory_path() / "vantle-home-XXXXXX").string();
  ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
  const fs::path home = tmpl;
  base::ScopedEnv home_env("VANTLE_HOME", home.string());
  base::ScopedEnv renderer("VANTLE_RENDERER", "none");
  base::ScopedEnv fonts("VANTLE_DISABLE_WEB_FONTS", "1");
  // This path lies directly in home, not in home/run, so the parent folder check below can tell it
  // from the daemon's own file.
  base::ScopedEnv inherited_file("VANTLE_TOKEN_FILE", (home / "not-this.token").string());

  StartOptions opts;
  opts.locate_app = []() -> base::Result<std::string> {
    return std::string(VANTLE_DESKTOP_BIN_DIR) + "/vantle";
  };
  base::Result<std::unique_ptr<Daemon>> started = Daemon::start(opts);
  ASSERT_TRUE(started.has_value()) << started.error().Text();
  Daemon& d = **started;
  ASSERT_TRUE(d.addr.starts_with("127.0.0.1:")) << d.addr;
  const int port = std::stoi(d.addr.substr(10));

  httplib::Client client("127.0.0.1", port);
  client.set_connection_timeout(5);
  client.set_read_timeout(10);
  auto health = client.Get("/api/health");
  // Without a reply the result is empty, so this must hold before status or body is read.
  ASSERT_TRUE(health) << httplib::to_string(health.error());
  EXPECT_EQ(health->status, 200);
  base::Result<json::Value> info = json::Parse(health->body);
  ASSERT_TRUE(info.has_value()) << health->body;
  EXPECT_TRUE(info->Get("ok").AsBool());
  const int pid = static_cast<int>(info->Get("pid").AsNumber());
  ASSERT_GT(pid, 0);

  // The daemon took this token, and no other.
  auto with_token = client.Get("/api/documents", {{"Authorization", "Bearer " + d.token}});
  ASSERT_TRUE(with_token);
  EXPECT_EQ(with_token->status, 200) << with_token->body;
  // As long as a token from new_token and made of valid hexadecimal digits, so the 401 is about
  // its value, not its shape.
  auto other_token =
      client.Get("/api/documents", {{"Authorization", "Bearer " + std::string(64, 'a')}});
  ASSERT_TRUE(other_token);
  EXPECT_EQ(other_token->status, 401);

  // The daemon wrote its own token file rather than announcing the inherited one.
  const fs::path discovery = home / "run" / "daemon.json";
  std::ifstream disc_in(discovery);
  const std::string record((std::istreambuf_iterator<char>(disc_in)),
                           std::istreambuf_iterator<char>());
  base::Result<json::Value> disc = json::Parse(record);
  ASSERT_TRUE(disc.has_value()) << record;
  const std::string token_file = disc->Get("tokenFile").AsString();
  EXPECT_EQ(fs::path(token_file).parent_path(), home / "run");
  std::ifstream tok_in(token_file);
  const std::string written((std::istreambuf_iterator<char>(tok_in)),
                            std::istreambuf_iterator<char>());
  EXPECT_EQ(written, d.token);

  d.stop();
  // Signal 0 delivers nothing and only asks whether the pid exists. ESRCH means the process is
  // gone and also reaped, since a zombie would still be found.
  EXPECT_NE(::kill(pid, 0), 0);
  EXPECT_EQ(errno, ESRCH);
  EXPECT_FALSE(fs::exists(discovery));
  EXPECT_FALSE(fs::exists(token_file));
  std::error_code ec;
  // With an error code the removal does not throw, so a failed clean-up does not fail the test.
  fs::remove_all(home, ec);
}

}  // namespace
}  // namespace vantle::desktop::daemon
