/*
 * Checks serve's address and listen-line helpers against tables of inputs, then runs the whole
 * command with arguments that make it end before it listens. Those runs capture standard output,
 * the error stream and the log separately, because where a message lands is part of what is
 * checked.
 */
#include "serve.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "base/scoped_env.h"
#include "fsx/testdir.h"

namespace vantle::cmd {
namespace {

TEST(ServeTest, OnlyLoopbackHostsMayListen) {
  struct Case {
    std::string_view host;
    bool ok;
  } cases[] = {
      {"127.0.0.1", true},   {"127.1.2.3", true},      {"::1", true},
      {"localhost", true},   {"::ffff:127.0.0.1", true},
      {"", false},           {"0.0.0.0", false},       {"::", false},
      {"192.168.1.20", false}, {"10.0.0.1", false},    {"128.0.0.1", false},
      {"::ffff:10.0.0.1", false}, {"example.com", false}, {"localhost.example", false},
      {"LOCALHOST.", false},
  };
  for (const auto& c : cases) EXPECT_EQ(loopbackHost(c.host), c.ok) << '"' << c.host << '"';
}

// An IPv6 host must keep its brackets in the result. Without them the colon before the port looks
// like one more colon of the address, which is why the last case gives nothing.
TEST(ServeTest, FallbackKeepsTheHostWithPortZero) {
  struct Case {
    std::string_view listen;
    std::optional<std::string> want;
  } cases[] = {
      {"127.0.0.1:9373", "127.0.0.1:0"},
      {"[::1]:9373", "[::1]:0"},
      {"localhost:80", "localhost:0"},
      {"127.0.0.1", std::nullopt},   // no port: cannot be split
      {"::1:9373", std::nullopt},    // too many colons
  };
  for (const auto& c : cases) EXPECT_EQ(fallbackAddr(c.listen), c.want) << c.listen;
}

TEST(ServeTest, ListenLineIsCompactJsonWithEscapes) {
  EXPECT_EQ(listenLine("127.0.0.1:9373"), "{\"listen\":\"127.0.0.1:9373\"}\n");
  EXPECT_EQ(listenLine("[::1]:1"), "{\"listen\":\"[::1]:1\"}\n");
  EXPECT_EQ(listenLine("a\"<b"), "{\"listen\":\"a\\\"\\u003cb\"}\n");
}

// The ways serve ends before it binds anything: nothing reaches standard output and the home
// folder gets no run files.
TEST(ServeTest, EarlyEndsWriteNoListenLineAndNoFiles) {
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string_view errHas;  // in the err stream
    std::string_view logHas;  // in the log records
  } cases[] = {
      {{"-nope"}, 2, "flag provided but not defined: -nope", ""},
      {{"-fallback-port=maybe"}, 2, "invalid boolean value", ""},
      {{"-h"}, 0, "Usage of serve:", ""},
      {{"--help"}, 0, "-exit-with-stdin", ""},
      {{"-addr", "0.0.0.0:0"}, 1, "", "refusing to listen on \\\"0.0.0.0\\\""},
      {{"-addr=:0"}, 1, "", "only loopback addresses"},
      {{"-addr", "192.168.7.7:9373", "-fallback-port"}, 1, "", "level=ERROR msg=listen"},
      {{"-addr", "127.0.0.1"}, 1, "", "missing port"},
  };
  // Each case gets a fresh home and log, so a file or record left by one cannot affect the next.
  for (const auto& c : cases) {
    fsx::TestDir home;
    base::ScopedEnv env("VANTLE_HOME", home.Path());
    std::ostringstream out, err;
    std::string records;
    base::Logger log([&](std::string_view r) { records += r; });
    EXPECT_EQ(runServe(c.args, out, err, log), c.status) << c.args[0];
    EXPECT_EQ(out.str(), "") << c.args[0];
    // An empty errHas or logHas is found at position 0 of whatever was written, so such a case
    // leaves that stream unchecked.
    EXPECT_NE(err.str().find(c.errHas), std::string::npos) << err.str();
    EXPECT_NE(records.find(c.logHas), std::string::npos) << records;
    EXPECT_FALSE(std::filesystem::exists(home.Path() + "/run/daemon.json")) << c.args[0];
  }
}

}  // namespace
}  // namespace vantle::cmd
