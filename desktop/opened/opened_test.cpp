/*
 * Follows launches through from_args and receive, with fake callbacks that log their calls and a
 * local queue in place of the running program's. Each row of the table gives the result expected
 * after each of the two steps. A second test covers take.
 */
#include "desktop/opened/opened.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace vantle::desktop::opened {
namespace {

using ::testing::ElementsAreArray;

// One launch: its arguments and folder, what from_args gives, and what receive then queues.
struct LaunchCase {
  std::string name;
  std::vector<std::string> args;
  std::string folder;
  std::vector<std::string> joined;
  std::vector<std::string> queued;  // empty: nothing queued, announced or brought forward
};

// The two steps drop different things. In the second row from_args skips "--verbose" but still
// joins "c.txt" to give "/home/u/c.txt"; receive then leaves that path out because its extension
// is not a document's.
TEST(OpenedTest, ArgumentsAreJoinedAndOnlyDocumentsAreQueued) {
  const LaunchCase cases[] = {
      {"a document in the working folder", {"vantle", "a.vnt"}, "/home/u", {"/home/u/a.vnt"},
       {"/home/u/a.vnt"}},
      {"options and other files are left out",
       {"vantle", "--verbose", "b.VANTLE", "c.txt", "/abs/d.vnt"}, "/home/u",
       {"/home/u/b.VANTLE", "/home/u/c.txt", "/abs/d.vnt"},
       {"/home/u/b.VANTLE", "/abs/d.vnt"}},
      {"an option never takes a value", {"vantle", "--flag", "a.vnt", "notes.txt"}, "/w",
       {"/w/a.vnt", "/w/notes.txt"}, {"/w/a.vnt"}},
      {"a lone dash and a double dash are options", {"vantle", "-", "--", "-x.vnt", "e.vnt"}, "/w",
       {"/w/e.vnt"}, {"/w/e.vnt"}},
      {"nothing is normalised", {"vantle", "./a.vnt", "../b/c.vnt", "x//y.vnt"}, "/w",
       {"/w/./a.vnt", "/w/../b/c.vnt", "/w/x//y.vnt"},
       {"/w/./a.vnt", "/w/../b/c.vnt", "/w/x//y.vnt"}},
      {"a folder ending in a separator gets no second one", {"vantle", "a.vnt"}, "/", {"/a.vnt"},
       {"/a.vnt"}},
      {"repeated documents stay repeated", {"vantle", "a.vnt", "a.vnt"}, "/w",
       {"/w/a.vnt", "/w/a.vnt"}, {"/w/a.vnt", "/w/a.vnt"}},
      {"the program's name alone", {"vantle"}, "/w", {}, {}},
      {"the program's name is never a document", {"/opt/x.vnt"}, "/w", {}, {}},
      {"only options and other files", {"vantle", "--help", "notes.txt", "dir/"}, "/w",
       {"/w/notes.txt", "/w/dir/"}, {}},
      {"a replaced byte is not a document name's end", {"vantle", "a.vnt\xEF\xBF\xBD"}, "/w",
       {"/w/a.vnt\xEF\xBF\xBD"}, {}},
      {"invalid UTF-8 is dropped", {"vantle", "b\xFF.vnt", "ok.vnt"}, "/w",
       {"/w/b\xFF.vnt", "/w/ok.vnt"}, {"/w/ok.vnt"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto joined = from_args(c.args, c.folder);
    EXPECT_THAT(joined, ElementsAreArray(c.joined));

    // One path is already waiting, so the checks can show that new paths go behind it and that a
    // launch without documents leaves it alone.
    Opened queue{{"/earlier.vnt"}};
    std::vector<std::string> calls;
    Receiver r{
        .append =
            [&](std::vector<std::string> paths) {
              calls.push_back("append");
              queue.paths.insert(queue.paths.end(), paths.begin(), paths.end());
            },
        .announce = [&] { calls.push_back("announce"); },
        .bring_forward = [&] { calls.push_back("bring_forward"); },
    };
    // Gets the real output of from_args, not the expected list, so the row runs the whole way from
    // arguments to queue.
    receive(r, joined);
    if (c.queued.empty()) {
      EXPECT_THAT(calls, ::testing::IsEmpty());
      EXPECT_THAT(queue.paths, ElementsAreArray({"/earlier.vnt"}));
    } else {
      // The exact list also proves that a launch with several documents makes one append and one
      // announcement, not one for each path.
      EXPECT_THAT(calls, ElementsAreArray({"append", "announce", "bring_forward"}));
      std::vector<std::string> want = {"/earlier.vnt"};
      want.insert(want.end(), c.queued.begin(), c.queued.end());
      EXPECT_THAT(queue.paths, ElementsAreArray(want));
    }
  }
}

TEST(OpenedTest, TakeEmptiesTheQueue) {
  Opened queue{{"/a.vnt", "/b.vnt"}};
  // The second take finds nothing, so a path is handed out once only.
  EXPECT_THAT(take(queue), ElementsAreArray({"/a.vnt", "/b.vnt"}));
  EXPECT_THAT(take(queue), ::testing::IsEmpty());
}

}  // namespace
}  // namespace vantle::desktop::opened
