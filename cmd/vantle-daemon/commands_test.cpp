/*
 * Runs the dispatcher on string streams and compares the exit status and both outputs for help,
 * version and unknown words. The serve, mcp and skills commands are not started here.
 */
#include "commands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

namespace vantle::cmd {
namespace {

struct Outcome {
  int status;
  std::string out, err;
};

// The streams are new for each call, so the cases in a loop cannot see each other's output.
Outcome run(std::vector<std::string> args) {
  std::ostringstream out, err;
  int status = Main(args, out, err);
  return {status, out.str(), err.str()};
}

TEST(Commands, HelpFormsPrintUsageToStdout) {
  std::string usage = std::string(Usage()) + "\n";
  for (std::vector<std::string> args : {std::vector<std::string>{}, {"help"}, {"-h"}, {"--help"}}) {
    Outcome r = run(args);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, usage);
    EXPECT_EQ(r.err, "");
  }
}

TEST(Commands, UsageHasItsEightLines) {
  std::string u(Usage());
  // Seven newlines separate eight lines, because the text ends without one.
  EXPECT_EQ(std::count(u.begin(), u.end(), '\n'), 7);
  EXPECT_TRUE(u.starts_with("vantle \xE2\x80\x94 local design daemon\n\nUsage:\n"));
  EXPECT_NE(u.find("manage the skills in the composer's \"/\" menu\n"), std::string::npos);
  EXPECT_TRUE(u.ends_with("  vantle version                                      print version"));
}

TEST(Commands, Version) {
  Outcome r = run({"version"});
  EXPECT_EQ(r.status, 0);
  // The number is written out, so this line has to change together with VANTLE_VERSION.
  EXPECT_EQ(r.out, "vantle 0.1.10\n");
}

TEST(Commands, UnknownWordsQuotedAndStatusTwo) {
  struct Case {
    std::string word, err;
  } cases[] = {
      {"bogus", "unknown command \"bogus\"\n\n"},
      {"-help", "unknown command \"-help\"\n\n"},  // no such alias at this level
      {"a\"b\n", "unknown command \"a\\\"b\\n\"\n\n"},
      {"\xff", "unknown command \"\\xff\"\n\n"},
  };
  for (const Case& c : cases) {
    // The second word shows that the message names only the first one.
    Outcome r = run({c.word, "extra"});
    EXPECT_EQ(r.status, 2) << c.word;
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.out, std::string(Usage()) + "\n");
  }
}

}  // namespace
}  // namespace vantle::cmd
