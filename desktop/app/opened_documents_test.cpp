/*
 * Checks the opened-documents queue on one thread and under a race between a sending and a taking
 * thread, and the conversion of launch arguments to text. The race test gives each hand-over its
 * own path prefix, so the taking side can tell from the paths alone whether a group arrived whole
 * and in order.
 */
#include "desktop/app/opened_documents.h"

#include <atomic>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "json/write.h"

namespace vantle::desktop::app {
namespace {

using ::testing::ElementsAre;

std::string Json(const json::Value& v) { return json::Write(v).value_or("?"); }

TEST(OpenedDocumentsTest, TwoTakesInARow) {
  SharedState s;
  s.Manage(Opened{});
  EXPECT_EQ(Json(TakeOpenedDocuments(s)), "[]");
  // The same path twice stays twice: the queue keeps duplicates and the order of arrival.
  AppendOpened(s, {"/w/a.vnt", "/w/a.vnt"});
  AppendOpened(s, {"/w/b.vantle"});
  EXPECT_EQ(Json(TakeOpenedDocuments(s)), R"(["/w/a.vnt","/w/a.vnt","/w/b.vantle"])");
  EXPECT_EQ(Json(TakeOpenedDocuments(s)), "[]");
}

// Each hand-over appends its paths under one hold of the lock: a take racing it sees all of
// them or none.
TEST(OpenedDocumentsTest, ATakeSeesAllOrNoneOfOneHandOver) {
  SharedState s;
  s.Manage(Opened{});
  constexpr int kCalls = 20000, kPerCall = 5;
  opened::Receiver r;
  r.append = [&](std::vector<std::string> paths) { AppendOpened(s, std::move(paths)); };
  std::atomic<bool> done = false;
  std::jthread sender([&] {
    for (int i = 0; i < kCalls; ++i) {
      std::vector<std::string> paths;
      for (int k = 0; k < kPerCall; ++k) {
        paths.push_back("/c" + std::to_string(i) + "/" + std::to_string(k) + ".vnt");
      }
      opened::receive(r, paths);
    }
    // Set after the last append, so once the loop below sees it, one more take gets all that is
    // left.
    done = true;
  });
  int taken = 0, takes = 0;
  auto check = [&](const json::Value& got) {
    ASSERT_EQ(got.Size() % kPerCall, 0u) << Json(got);
    for (size_t i = 0; i < got.Size(); i += kPerCall) {
      // The search starts at 1 to skip the leading slash: "/c12/0.vnt" gives "/c12".
      std::string call = got.At(i).AsString().substr(0, got.At(i).AsString().find('/', 1));
      for (size_t k = 0; k < kPerCall; ++k) {
        EXPECT_EQ(got.At(i + k).AsString(), call + "/" + std::to_string(k) + ".vnt");
      }
    }
    taken += static_cast<int>(got.Size());
  };
  while (!done) {
    check(TakeOpenedDocuments(s));
    ++takes;
  }
  sender.join();
  check(TakeOpenedDocuments(s));
  // 20000 hand-overs of 5 paths make 100000, so a lost or repeated path shows in the sum.
  EXPECT_EQ(taken, kCalls * kPerCall);
  EXPECT_GT(takes, 1);
}

TEST(OpenedDocumentsTest, ArgumentsAsText) {
  // The first launch leaves out what is not text; a later launch's arguments are converted.
  char name[] = "vantle", bad[] = "b\xFF.vnt", good[] = "a.vnt";
  char* argv[] = {name, bad, good};
  EXPECT_THAT(OwnArguments(3, argv), ElementsAre("vantle", "a.vnt"));
  char badname[] = "v\xFF";
  char* argv2[] = {badname, good};
  // A bad byte in the name is replaced rather than the name dropped, because the name must stay
  // first.
  EXPECT_THAT(OwnArguments(2, argv2), ElementsAre("v\xEF\xBF\xBD", "a.vnt"));
  EXPECT_THAT(LaterArguments({"vantle", "b\xFF.vnt", "a.vnt"}),
              ElementsAre("vantle", "b\xEF\xBF\xBD.vnt", "a.vnt"));
  EXPECT_TRUE(WorkingFolder().has_value());
}

}  // namespace
}  // namespace vantle::desktop::app
