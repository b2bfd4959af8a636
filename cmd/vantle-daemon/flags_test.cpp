/*
 * Exercises the flag parser with a set of flags like that of the serve command: accepted
 * spellings, exact error texts, the help result and the listing. Each parse gets its own set, so
 * no values carry over from an earlier one.
 */
#include "flags.h"

#include <gtest/gtest.h>

namespace vantle::cmd {
namespace {

// The set holds pointers to the members beside it, so an object of this type must stay where it
// was built; a copy's set would still write into the first one.
struct serveFlags {
  std::string addr = "127.0.0.1:9373";
  std::string open;
  bool exitWithStdin = false;
  bool fallback = false;
  FlagSet set{"serve"};
  serveFlags() {
    set.String("addr", &addr, "listen address");
    set.String("open", &open, "open or create this document on start");
    set.Bool("exit-with-stdin", &exitWithStdin, "shut down when stdin closes");
    set.Bool("fallback-port", &fallback, "listen on a free port when the address is taken");
  }
};

TEST(FlagsTest, ParsesOneOrTwoDashesEqualsOrNextWordAndLoneBooleans) {
  // "--addr" takes the next word, while "-fallback-port" stands alone and leaves
  // "--exit-with-stdin=false" to be read as a flag. The second "-open" comes after "stray", so
  // open keeps "a b.vnt".
  serveFlags f;
  ASSERT_TRUE(f.set.Parse({"--addr", "127.0.0.1:0", "-open=a b.vnt", "-fallback-port",
                           "--exit-with-stdin=false", "stray", "-open", "ignored"}));
  EXPECT_EQ(f.addr, "127.0.0.1:0");
  EXPECT_EQ(f.open, "a b.vnt");
  EXPECT_TRUE(f.fallback);
  EXPECT_FALSE(f.exitWithStdin);
  // The first word that is not a flag ends the flags; what follows is left alone.
  EXPECT_EQ(f.set.Args(), (std::vector<std::string>{"stray", "-open", "ignored"}));
}

TEST(FlagsTest, Errors) {
  struct tc {
    std::vector<std::string> args;
    std::string want;
  };
  for (const tc& c : std::vector<tc>{
           {{"-port", "1"}, "flag provided but not defined: -port"},
           {{"-addr"}, "flag needs an argument: -addr"},
           {{"-fallback-port=maybe"}, "invalid boolean value \"maybe\" for -fallback-port: parse error"},
           {{"---addr=x"}, "bad flag syntax: ---addr=x"},
           {{"-=x"}, "bad flag syntax: -=x"},
       }) {
    serveFlags f;
    auto st = f.set.Parse(c.args);
    ASSERT_FALSE(st) << c.want;
    EXPECT_EQ(st.error().Text(), c.want);
  }
}

TEST(FlagsTest, HelpIsItsOwnResultAndTheListingNamesEveryFlag) {
  for (const char* h : {"-h", "-help", "--help"}) {
    serveFlags f;
    auto st = f.set.Parse({h});
    ASSERT_FALSE(st);
    // Compares with ErrHelp itself and not its text, as the commands do to choose exit status 0.
    EXPECT_TRUE(base::Is(st.error(), ErrHelp)) << h;
  }
  serveFlags f;
  std::string usage = f.set.Usage();
  EXPECT_EQ(usage.rfind("Usage of serve:\n", 0), 0u);
  EXPECT_NE(usage.find("  -addr string\n    \tlisten address (default \"127.0.0.1:9373\")\n"),
            std::string::npos);
  // The newline right after the name shows that a boolean gets no "string" mark.
  EXPECT_NE(usage.find("  -fallback-port\n    \tlisten on a free port"), std::string::npos);
}

}  // namespace
}  // namespace vantle::cmd
