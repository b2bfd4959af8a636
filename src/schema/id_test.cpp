#include "schema/id.h"

#include <sys/wait.h>
#include <unistd.h>

#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace vantle::schema {
namespace {

// Puts a test's random source in place for the length of a scope.
class SourceGuard {
 public:
  explicit SourceGuard(RandomSource s) : previous_(SetRandomSource(s)) {}
  ~SourceGuard() { SetRandomSource(previous_); }

 private:
  RandomSource previous_;
};

// A scripted source: each call takes the next entry, a byte or -1 for a failed call.
std::vector<int> script;
size_t scriptPos = 0;

bool scripted(std::span<uint8_t> out) {
  for (uint8_t& b : out) {
    if (scriptPos >= script.size()) return false;
    const int next = script[scriptPos++];
    if (next < 0) return false;
    b = static_cast<uint8_t>(next);
  }
  return true;
}

std::string idFromScript(std::vector<int> bytes) {
  script = std::move(bytes);
  scriptPos = 0;
  SourceGuard guard(scripted);
  std::string id = NewID();
  EXPECT_EQ(scriptPos, script.size()) << "the script was not read to its end";
  return id;
}

TEST(NewID, UsesTheWholeAlphabetAndNothingElse) {
  std::set<char> letters;
  std::set<std::string> ids;
  for (int i = 0; i < 2000; i++) {
    const std::string id = NewID();
    ASSERT_EQ(id.size(), 10u);
    ASSERT_EQ(id.find_first_of("/$lIO01"), std::string::npos) << id;
    ASSERT_EQ(id.find_first_not_of(IDAlphabet), std::string::npos) << id;
    letters.insert(id.begin(), id.end());
    ids.insert(id);
  }
  EXPECT_EQ(IDAlphabet.size(), 57u);
  EXPECT_EQ(letters.size(), 57u);  // 20000 draws miss a letter with probability ~1e-152
  EXPECT_EQ(ids.size(), 2000u);
}

TEST(NewID, RefusesBytesThatWouldBiasTheDraw) {
  // 228 and above are refused and drawn again; the rest map to byte % 57.
  EXPECT_EQ(idFromScript({228, 0, 255, 56, 57, 227, 113, 114, 170, 171, 1, 2}), "a9a99a9abc");
  EXPECT_EQ(idFromScript({0, 1, 2, 3, 4, 5, 6, 7, 8, 9}), "abcdefghij");
  EXPECT_EQ(idFromScript({10, 20, 30, 40, 50, 60, 70, 80, 90, 100}), "kvFR3doyJU");
}

TEST(NewID, AFailedDrawTakesTheLetterOfItsPosition) {
  EXPECT_EQ(idFromScript({-1, -1, -1, -1, -1, -1, -1, -1, -1, -1}), "abcdefghij");
  // Failures at positions 3 and 7 only; a refused byte before a failure changes nothing.
  EXPECT_EQ(idFromScript({56, 56, 56, 230, -1, 56, 56, 56, -1, 56, 56}), "999d999h99");

  SourceGuard failing([](std::span<uint8_t>) { return false; });
  EXPECT_EQ(NewID(), "abcdefghij");
}

TEST(NewID, ASourceThatOnlyGivesRefusedBytesCountsAsFailing) {
  SourceGuard stuck([](std::span<uint8_t> out) {
    for (uint8_t& b : out) b = 0xff;
    return true;
  });
  EXPECT_EQ(NewID(), "abcdefghij");
}

TEST(NewID, SetRandomSourceRestoresTheSystemSource) {
  const RandomSource failing = [](std::span<uint8_t>) { return false; };
  const RandomSource before = SetRandomSource(failing);
  EXPECT_EQ(SetRandomSource(nullptr), failing);
  EXPECT_NE(NewID(), NewID());  // random again
  SetRandomSource(before);
}

TEST(NewID, AForkedChildDoesNotRepeatItsParentsIds) {
  (void)NewID();  // this thread holds random bytes not yet used
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    std::string ids;
    for (int i = 0; i < 4; i++) ids += NewID();
    const bool written = ::write(fds[1], ids.data(), ids.size()) == static_cast<ssize_t>(ids.size());
    ::_exit(written ? 0 : 1);
  }
  ::close(fds[1]);
  std::string parent;
  for (int i = 0; i < 4; i++) parent += NewID();
  std::string fromChild(parent.size(), '\0');
  size_t got = 0;
  while (got < fromChild.size()) {
    const ssize_t n = ::read(fds[0], fromChild.data() + got, fromChild.size() - got);
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  ::close(fds[0]);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  ASSERT_EQ(got, fromChild.size());
  EXPECT_NE(fromChild, parent);
  for (size_t at = 0; at < parent.size(); at += IDLength) {
    EXPECT_EQ(fromChild.find(parent.substr(at, IDLength)), std::string::npos) << parent.substr(at, IDLength);
  }
}

}  // namespace
}  // namespace vantle::schema
