/*
 * Exercises Store against a real temporary folder, with the log captured in memory and a fake
 * clock. Tests write records and events through the store or plant damaged files by hand, load
 * them back, and compare the session, the files on disk and the logged warnings. Expected numbers
 * lean on the helpers: ev derives an event's time from its sequence number, and record gives the
 * same fixed times to each session, so a value taken from the log can be told from one taken from
 * the record.
 */
#include "agent/store.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "agent/session.h"
#include "base/clock.h"
#include "base/log.h"
#include "fsx/testdir.h"

namespace vantle::agent {
namespace {

// Collects log records.
struct LogCapture {
  // Guards text, since load runs loadSession on pool threads and these may log.
  std::mutex mu;
  std::string text;
  base::Logger Logger() {
    return base::Logger([this](std::string_view rec) {
      std::lock_guard lock(mu);
      text += rec;
    });
  }
  std::string Text() {
    std::lock_guard lock(mu);
    return text;
  }
};

// Sets the process's file-creation mask for one scope.
struct ScopedUmask {
  // The mask belongs to the whole process, so files made by other threads in this scope get it
  // too.
  explicit ScopedUmask(mode_t m) : old(::umask(m)) {}
  ~ScopedUmask() { ::umask(old); }
  mode_t old;
};

Event ev(int64_t seq, std::string_view type) {
  Event e;
  e.seq = seq;
  e.type = type;
  // One second per number after the record's times: ev(4, ...) lies four seconds past them.
  e.at = base::SysTime(std::chrono::seconds(1767225600 + seq));
  return e;
}

storedSession record(std::string id) {
  storedSession s;
  s.info = SessionInfo{.id = std::move(id),
                       .docID = "d1",
                       .backend = "fake",
                       .title = "t",
                       .createdAt = base::SysTime(std::chrono::seconds(1767225600)),
                       .updatedAt = base::SysTime(std::chrono::seconds(1767225600))};
  return s;
}

// Returns just the lines closed by a line feed; a rest after the last one is left out, so a count
// here also shows that the final line was finished.
std::vector<std::string> lines(const std::string& path) {
  std::vector<std::string> out;
  std::string all = fsx::TestDir::Read(path);
  size_t start = 0;
  for (size_t nl; (nl = all.find('\n', start)) != std::string::npos; start = nl + 1) {
    out.push_back(all.substr(start, nl - start));
  }
  return out;
}

class StoreTest : public ::testing::Test {
 protected:
  fsx::TestDir dir;
  LogCapture logs;
  // Declared after dir and logs because it is built from both; it is also destroyed before them,
  // and its logger points into logs.
  std::shared_ptr<Store> store = Store::New(dir / "agents", logs.Logger());
  base::FakeClock clock;
};

TEST_F(StoreTest, MissingFolderLoadsNothingQuietlyAndTheFirstWriteMakesItPrivate) {
  EXPECT_TRUE(store->load(clock).empty());
  EXPECT_EQ(logs.Text(), "");

  ScopedUmask mask(0277);  // would leave the folder 0500 and the files 0400
  // An ordinary user could not create a file in a 0500 folder, so this write also needs the
  // folder's mode set before the record is written.
  ASSERT_TRUE(store->writeMeta(record("aa")));
  store->appendEvent("aa", ev(1, kEventPrompt));
  EXPECT_EQ(fsx::TestDir::Mode(store->Dir()), 0700);
  EXPECT_EQ(fsx::TestDir::Mode(store->metaPath("aa")), 0600);
  EXPECT_EQ(fsx::TestDir::Mode(store->eventsPath("aa")), 0600);
}

TEST_F(StoreTest, RecordGoesThroughTheTemporaryFileWhateverItsMode) {
  ASSERT_TRUE(store->writeMeta(record("aa")));
  // A leftover temporary file with loose permissions does not leak them into the record.
  fsx::TestDir::Write(store->metaPath("aa") + ".tmp", "junk");
  ::chmod((store->metaPath("aa") + ".tmp").c_str(), 0644);
  storedSession rec = record("aa");
  rec.threadID = "th";
  rec.skill = "sum";
  rec.workDir = "/w";
  ASSERT_TRUE(store->writeMeta(rec));
  EXPECT_FALSE(std::filesystem::exists(store->metaPath("aa") + ".tmp"));
  EXPECT_EQ(fsx::TestDir::Mode(store->metaPath("aa")), 0600);
  // Compares the exact text: compact form, key order, and "running" written even when false,
  // unlike the three strings at the end, which are left out when empty.
  EXPECT_EQ(fsx::TestDir::Read(store->metaPath("aa")),
            R"({"info":{"id":"aa","docId":"d1","backend":"fake","title":"t","running":false,)"
            R"("createdAt":"2026-01-01T00:00:00Z","updatedAt":"2026-01-01T00:00:00Z"},)"
            R"("threadId":"th","skill":"sum","workDir":"/w"})");
}

TEST_F(StoreTest, LoadSkipsStrayFilesCopiesAndUnreadableRecords) {
  ASSERT_TRUE(store->writeMeta(record("aa")));
  ASSERT_TRUE(store->writeEvents("aa", std::vector<Event>{ev(1, kEventPrompt), ev(2, kEventEnded)},
                                 Store::OpenMode::Append));
  // A stray temporary file and a log without a record.
  fsx::TestDir::Write(store->metaPath("bb") + ".tmp", fsx::TestDir::Read(store->metaPath("aa")));
  ASSERT_TRUE(
      store->writeEvents("cc", std::vector<Event>{ev(1, kEventPrompt)}, Store::OpenMode::Append));
  // A record copied to another name, one that is not JSON, and a folder with a record's name.
  fsx::TestDir::Write(store->metaPath("dd"), fsx::TestDir::Read(store->metaPath("aa")));
  fsx::TestDir::Write(store->metaPath("ee"), "{not json");
  std::filesystem::create_directory(store->metaPath("ff"));

  auto sessions = store->load(clock);
  // Each of the others stops at a different point: bb at its ending, cc for want of a record, dd
  // at the id check, ee in the parser and ff as a folder.
  ASSERT_EQ(sessions.size(), 1u);
  EXPECT_EQ(sessions[0]->Info().id, "aa");
  EXPECT_EQ(sessions[0]->Events().size(), 2u);
  const std::string log = logs.Text();
  EXPECT_NE(log.find(R"(file=dd.json error="meta names session \"aa\"")"), std::string::npos)
      << log;
  EXPECT_NE(log.find("file=ee.json error=\"decode meta: "), std::string::npos) << log;
  // These three are passed over before loadSession is called, so no warning names them.
  EXPECT_EQ(log.find("bb"), std::string::npos) << log;
  EXPECT_EQ(log.find("cc"), std::string::npos) << log;
  EXPECT_EQ(log.find("ff"), std::string::npos) << log;
  // The files of the copy are left alone.
  EXPECT_TRUE(std::filesystem::exists(store->metaPath("dd")));
}

TEST_F(StoreTest, ACorruptLineIsSkippedAndTheRecordLoadsIdle) {
  storedSession rec = record("aa");
  // Stands for a record saved in the middle of a run; loading has to clear it.
  rec.info.running = true;
  rec.threadID = "th";
  rec.skill = "sum";
  ASSERT_TRUE(store->writeMeta(rec));
  std::string log;
  log += EncodeEvent(ev(1, kEventPrompt)).value() + "\n";
  log += "{\"seq\":2,\"type\":\"te\n";  // cut off mid-write
  log += "\n";
  log += EncodeEvent(ev(3, kEventText)).value() + "\r\n";
  log += EncodeEvent(ev(4, kEventEnded)).value();  // no final line feed
  fsx::TestDir::Write(store->eventsPath("aa"), log);

  auto s = store->loadSession("aa", clock);
  ASSERT_TRUE(s) << s.error().Text();
  std::vector<int64_t> seqs;
  for (const Event& e : (*s)->Events()) seqs.push_back(e.seq);
  // Number 2 is the cut line and the blank one has no number; 3 survives its carriage return and 4
  // comes from the rest after the last line feed.
  EXPECT_EQ(seqs, (std::vector<int64_t>{1, 3, 4}));
  const SessionInfo info = (*s)->Info();
  EXPECT_FALSE(info.running);
  // The record's own time is four seconds earlier, so this holds only if the time came from the
  // log.
  EXPECT_EQ(info.updatedAt, ev(4, kEventEnded).at);
  EXPECT_TRUE((*s)->HasThread());
  EXPECT_EQ((*s)->Skill(), "sum");
}

TEST_F(StoreTest, LongLogIsCutTo5000AndNumberingGoesOn) {
  ASSERT_TRUE(store->writeMeta(record("aa")));
  std::vector<Event> events;
  events.push_back(ev(1, kEventPrompt));
  for (int64_t i = 2; i <= 5000; ++i) events.push_back(ev(i, kEventText));
  // One prompt, 4999 texts and this one make 5001, one over the limit.
  events.push_back(ev(5001, kEventEnded));
  ASSERT_TRUE(store->writeEvents("aa", events, Store::OpenMode::Append));

  auto s = store->loadSession("aa", clock);
  ASSERT_TRUE(s) << s.error().Text();
  auto kept = (*s)->Events();
  ASSERT_EQ(kept.size(), 5000u);
  EXPECT_EQ(kept.front().seq, 2);
  EXPECT_EQ(kept.back().seq, 5001);
  auto onDisk = lines(store->eventsPath("aa"));
  ASSERT_EQ(onDisk.size(), 5000u);
  EXPECT_EQ(DecodeEvent(onDisk.front()).value().seq, 2);

  (*s)->emit(ev(0, kEventPrompt));
  // The 0 passed in is replaced by lastSeq_ + 1 = 5002.
  EXPECT_EQ((*s)->Events().back().seq, 5002);
  EXPECT_EQ(DecodeEvent(lines(store->eventsPath("aa")).back()).value().seq, 5002);
}

TEST_F(StoreTest, ARunCutOffByARestartIsClosedOnce) {
  struct Case {
    const char* name;
    std::vector<std::string> types;
    bool closed;
  };
  const std::vector<Case> cases = {
      {"ends in a prompt", {"prompt"}, true},
      {"events after the prompt", {"prompt", "ended", "prompt", "started", "text", "tool"}, true},
      {"ends in ended", {"prompt", "text", "ended"}, false},
      {"empty log", {}, false},
      {"no prompt at all", {"text"}, false},
  };
  int n = 0;
  for (const Case& c : cases) {
    // The cases share one store, so each gets its own id: s0 to s4.
    const std::string id = "s" + std::to_string(n++);
    ASSERT_TRUE(store->writeMeta(record(id)));
    std::vector<Event> events;
    for (size_t i = 0; i < c.types.size(); ++i) events.push_back(ev(int64_t(i) + 1, c.types[i]));
    ASSERT_TRUE(store->writeEvents(id, events, Store::OpenMode::Append));

    auto s = store->loadSession(id, clock);
    ASSERT_TRUE(s) << c.name;
    auto kept = (*s)->Events();
    auto onDisk = lines(store->eventsPath(id));
    if (!c.closed) {
      EXPECT_EQ(kept.size(), c.types.size()) << c.name;
      EXPECT_EQ(onDisk.size(), c.types.size()) << c.name;
      continue;
    }
    ASSERT_EQ(kept.size(), c.types.size() + 1) << c.name;
    const Event& ended = kept.back();
    EXPECT_EQ(ended.type, kEventEnded) << c.name;
    // Six events in the second case give 7 here.
    EXPECT_EQ(ended.seq, int64_t(c.types.size()) + 1) << c.name;
    EXPECT_EQ(ended.status, kEndStopped) << c.name;
    EXPECT_EQ(ended.error, kRestartedError) << c.name;
    ASSERT_EQ(onDisk.size(), c.types.size() + 1) << c.name;
    EXPECT_EQ(DecodeEvent(onDisk.back()).value().type, kEventEnded) << c.name;
    // The record was saved with the close; loading again adds nothing more.
    auto again = store->loadSession(id, clock);
    ASSERT_TRUE(again);
    EXPECT_EQ((*again)->Events().size(), c.types.size() + 1) << c.name;
  }
}

TEST_F(StoreTest, AnOverlongLineFailsTheSession) {
  ASSERT_TRUE(store->writeMeta(record("aa")));
  std::string log = EncodeEvent(ev(1, kEventPrompt)).value() + "\n";
  // 33 MiB without a line feed, over the 32 MiB allowed to one line; the read gives up before the
  // end of the file.
  log += std::string(33 * 1024 * 1024, 'x');
  fsx::TestDir::Write(store->eventsPath("aa"), log);
  auto [events, err] = store->readEvents("aa");
  EXPECT_FALSE(err);
  // The prompt was split off before the limit was reached, so it is returned beside the error.
  EXPECT_EQ(events.size(), 1u);
  EXPECT_FALSE(store->loadSession("aa", clock));
  EXPECT_TRUE(store->load(clock).empty());
}

TEST_F(StoreTest, RemoveDeletesBothFilesAndAMissingLogIsFine) {
  ASSERT_TRUE(store->writeMeta(record("aa")));
  store->appendEvent("aa", ev(1, kEventPrompt));
  ASSERT_TRUE(store->writeMeta(record("bb")));
  // aa has both files, bb a record without a log, and the last id neither.
  store->remove("aa");
  store->remove("bb");
  store->remove("never");
  EXPECT_TRUE(dir.Names("agents").empty());
  EXPECT_EQ(logs.Text(), "");
}

}  // namespace
}  // namespace vantle::agent
