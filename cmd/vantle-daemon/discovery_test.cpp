/*
 * Checks the discovery and token files in temporary home directories: their contents, their modes,
 * who may remove them and what a client adopts from them. Forked children play the other daemons,
 * one kept running and others already ended, because the code under test decides by whether a pid
 * is alive.
 */
#include "discovery.h"

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "fsx/file.h"
#include "fsx/path.h"
#include "fsx/testdir.h"
#include "json/parse.h"

namespace vantle::cmd {
namespace {

// The mask drops the file type bits and leaves the permissions. If stat fails, the zeroed struct
// gives 0, so the caller's comparison fails too.
mode_t modeOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st.st_mode & 0777;
}

TEST(DiscoveryTest, TokenFileHoldsExactlyTheTokenOwnerOnly) {
  fsx::TestDir home;
  config::Config cfg;
  cfg.Home = home.Path();
  cfg.Token = "s3cret";
  auto path = writeTokenFile(cfg);
  ASSERT_TRUE(path) << path.error().Text();
  EXPECT_EQ(fsx::Dir(*path), fsx::Join({home.Path(), "run"}));
  EXPECT_EQ(fsx::Base(*path).rfind("daemon-", 0), 0u);
  EXPECT_EQ(*fsx::ReadFile(*path), "s3cret");
  EXPECT_EQ(modeOf(*path), 0600u);
  EXPECT_EQ(modeOf(fsx::Join({home.Path(), "run"})), 0700u);
}

TEST(DiscoveryTest, RecordIsCompactOwnerOnlyAndRemovedOnlyByItsWriter) {
  fsx::TestDir home;
  config::Config cfg;
  cfg.Home = home.Path();
  cfg.Listen = "127.0.0.1:4321";
  auto path = writeDiscovery(cfg);
  ASSERT_TRUE(path) << path.error().Text();
  EXPECT_EQ(*fsx::ReadFile(*path),
            "{\"listen\":\"127.0.0.1:4321\",\"pid\":" + std::to_string(::getpid()) + "}");
  EXPECT_EQ(modeOf(*path), 0600u);

  cfg.TokenFile = "/some/token";
  ASSERT_TRUE(writeDiscovery(cfg));
  auto rec = json::Parse(*fsx::ReadFile(*path));
  ASSERT_TRUE(rec);
  EXPECT_EQ(rec->Get("tokenFile").AsString(), "/some/token");

  // A later daemon replaced the file: ours must not delete its record.
  const std::string other = R"({"listen":"127.0.0.1:1","pid":1})";
  // Pid 1 stands for another process. No replaced text is passed below, so the file must stay
  // exactly as it is.
  fsx::TestDir::Write(*path, other);
  removeDiscovery(*path);
  EXPECT_EQ(*fsx::ReadFile(*path), other);

  ASSERT_TRUE(writeDiscovery(cfg));
  removeDiscovery(*path);
  EXPECT_FALSE(fsx::ReadFile(*path));
}

TEST(DiscoveryTest, AReplacedRecordOfARunningDaemonComesBack) {
  fsx::TestDir home;
  config::Config cfg;
  cfg.Home = home.Path();
  cfg.Listen = "127.0.0.1:4321";
  const std::string path = discoveryPath(cfg);
  EXPECT_EQ(otherLiveRecord(cfg), "");  // no record yet
  ASSERT_TRUE(writeDiscovery(cfg));
  EXPECT_EQ(otherLiveRecord(cfg), "");  // this process's own

  // An earlier daemon that still runs (a child that waits), and one that is gone.
  const pid_t alive = ::fork();
  // The child must never return into the test code, so it waits for a signal and leaves through
  // _exit, which skips the parent's exit handlers.
  if (alive == 0) {
    ::pause();
    ::_exit(0);
  }
  // A failed ASSERT returns from the test early, and this destructor still ends the waiting child
  // then.
  struct Reap {
    pid_t pid;
    ~Reap() {
      // Covers a failed fork and the -1 set further down. Calling kill with -1 would signal every
      // process this user may signal.
      if (pid <= 0) return;
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
  } reap{alive};
  // The wait below matters: until it is collected, an ended child remains as a zombie and its pid
  // still exists.
  const pid_t gone = ::fork();
  if (gone == 0) ::_exit(0);
  ::waitpid(gone, nullptr, 0);
  struct Case {
    std::string name;
    pid_t earlier;
    bool back;  // the earlier record is written back; else the file goes
  };
  const Case cases[] = {{"running", alive, true}, {"gone", gone, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string earlier =
        R"({"listen":"127.0.0.1:9373","pid":)" + std::to_string(c.earlier) + "}";
    fsx::TestDir::Write(path, earlier);
    // The calls follow a daemon's own order: save the old record, write the new one, then remove
    // it at the stop. For the ended child the saved text is already empty, so the file is simply
    // deleted.
    const std::string replaced = otherLiveRecord(cfg);
    EXPECT_EQ(replaced, c.back ? earlier : "");
    ASSERT_TRUE(writeDiscovery(cfg));
    removeDiscovery(path, replaced);
    auto left = fsx::ReadFile(path);
    if (c.back) {
      ASSERT_TRUE(left);
      EXPECT_EQ(*left, earlier);
      // The hand-written record was replaced by writeDiscovery, so this mode belongs to the file
      // that removeDiscovery wrote back.
      EXPECT_EQ(modeOf(path), 0600u);
    } else {
      EXPECT_FALSE(left);
    }
  }
  // The earlier daemon stopped meanwhile: nothing stale is written back.
  const std::string earlier = R"({"listen":"127.0.0.1:9373","pid":)" + std::to_string(alive) + "}";
  fsx::TestDir::Write(path, earlier);
  // The child is still running here, so its record is saved. It is killed only after
  // writeDiscovery, which leaves the second liveness test in removeDiscovery to notice.
  const std::string replaced = otherLiveRecord(cfg);
  ASSERT_TRUE(writeDiscovery(cfg));
  ::kill(alive, SIGKILL);
  ::waitpid(alive, nullptr, 0);
  // The child has been collected, so its pid may be given to another process, which the destructor
  // must not kill.
  reap.pid = -1;
  removeDiscovery(path, replaced);
  EXPECT_FALSE(fsx::ReadFile(path));
}

TEST(DiscoveryTest, UseDiscoveryAdoptsALiveDaemonAndIgnoresAStaleOne) {
  fsx::TestDir home;
  config::Config writer;
  writer.Home = home.Path();
  writer.Listen = "127.0.0.1:5555";
  writer.Token = "tok";
  writer.TokenFile = *writeTokenFile(writer);
  ASSERT_TRUE(writeDiscovery(writer));  // names this (live) process

  config::Config reader;
  reader.Home = home.Path();
  // The reader sets only its home, so the address and the token it ends up with come from the two
  // files.
  EXPECT_EQ(useDiscovery(reader, base::Logger::Discard()), ::getpid());
  EXPECT_EQ(reader.Listen, "127.0.0.1:5555");
  EXPECT_EQ(reader.Token, "tok");

  // A process that has ended.
  pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  ASSERT_GT(child, 0);
  ::waitpid(child, nullptr, 0);
  const std::string stale =
      R"({"listen":"127.0.0.1:6666","pid":)" + std::to_string(child) + "}";
  fsx::TestDir::Write(discoveryPath(writer), stale);
  config::Config again;
  again.Home = home.Path();
  // The default address is remembered, not spelled out, so the test holds whatever that default
  // is.
  const std::string before = again.Listen;
  EXPECT_EQ(useDiscovery(again, base::Logger::Discard()), 0);
  EXPECT_EQ(again.Listen, before);
  EXPECT_TRUE(again.Token.empty());
}

TEST(DiscoveryTest, ProviderSummaryListsFiveServicesInOrder) {
  config::Config cfg;
  cfg.GeminiAPIKey = "g";
  cfg.UnsplashKey = "u";
  cfg.OpenRouterKey = "not listed";
  // The whole text is compared, so the order of the names and the absence of a sixth one are
  // checked as well.
  EXPECT_EQ(providerSummary(cfg),
            R"({"anthropic":false,"gemini":true,"openai":false,"recraft":false,"unsplash":true})");
}

}  // namespace
}  // namespace vantle::cmd
