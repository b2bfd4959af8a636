/*
 * Checks the environment rules at two levels. The table and the secret-name test call Build on
 * fixed lists, where both content and order must match. The remaining tests run /usr/bin/env as a
 * real child and look for entries in what it prints, which also covers the daemon's variables and
 * the search path. That path is state of the whole process, so the test that sets it clears it
 * again before it ends.
 */
#include "proc/env.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/context.h"
#include "base/scoped_env.h"
#include "base/strings.h"
#include "proc/command.h"
#include "proc/lookpath.h"

namespace vantle::proc {
namespace {

using Entries = std::vector<std::string>;

// PATH appears twice to show that the last value wins in the first one's place. VANTLE_TOKEN_FILE
// begins like a secret name but is none, and NOEQUALS has no name to keep.
const Entries kBase = {
    "PATH=/usr/bin",
    "VANTLE_TOKEN=tok",
    "HOME=/home/u",
    "OPENAI_API_KEY=sk-1",
    "GEMINI_API_KEY=g",
    "GOOGLE_API_KEY=gg",
    "UNSPLASH_ACCESS_KEY=u",
    "RECRAFT_API_KEY=r",
    "OPENROUTER_API_KEY=o",
    "ANTHROPIC_API_KEY=a",
    "VANTLE_TOKEN_FILE=/t/f",
    "PATH=/bin:/usr/bin",
    "NOEQUALS",
};

TEST(EnvTest, BuildsChildEnvironments) {
  struct Case {
    const char* name;
    // A plain function pointer is enough, since the setups capture nothing.
    void (*setup)(Env&);
    Entries want;
  };
  const Case cases[] = {
      {"secrets withheld, last PATH wins, junk dropped",
       [](Env&) {},
       {"PATH=/bin:/usr/bin", "HOME=/home/u", "VANTLE_TOKEN_FILE=/t/f"}},
      {"kept secrets pass, others still withheld",
       [](Env& e) {
         e.Keep("OPENAI_API_KEY");
         e.Keep("VANTLE_TOKEN");
         e.Keep("HOME");  // not a secret: no effect
       },
       {"PATH=/bin:/usr/bin", "VANTLE_TOKEN=tok", "HOME=/home/u", "OPENAI_API_KEY=sk-1",
        "VANTLE_TOKEN_FILE=/t/f"}},
      {"explicit sets pass even for secret names and override in place",
       [](Env& e) {
         e.Set("ANTHROPIC_API_KEY", "child-key");
         e.Set("HOME", "/other");
         e.Set("EXTRA", "1");
         e.Set("EXTRA", "2");
       },
       {"PATH=/bin:/usr/bin", "HOME=/other", "VANTLE_TOKEN_FILE=/t/f",
        "ANTHROPIC_API_KEY=child-key", "EXTRA=2"}},
      {"unset removes inherited and set entries; a later set brings one back",
       [](Env& e) {
         e.Set("A", "1");
         e.Unset("HOME");
         e.Unset("A");
         // Removed and then set again, the variable returns to the slot it had when inherited,
         // with the new value.
         e.Unset("VANTLE_TOKEN_FILE");
         e.Set("VANTLE_TOKEN_FILE", "/new");
       },
       {"PATH=/bin:/usr/bin", "VANTLE_TOKEN_FILE=/new"}},
      {"nothing inherited",
       [](Env& e) {
         e.Inherit(false);
         // Keep lets an inherited value through but creates none, so with nothing inherited it has
         // no effect.
         e.Keep("OPENAI_API_KEY");
         e.Set("ONLY", "this");
       },
       {"ONLY=this"}},
  };
  for (const Case& c : cases) {
    Env env;
    c.setup(env);
    EXPECT_EQ(env.Build(kBase), c.want) << c.name;
  }
}

TEST(EnvTest, EverySecretNameIsWithheld) {
  for (std::string_view name : kSecretNames) {
    EXPECT_TRUE(IsSecretName(name)) << name;
    Env env;
    // The second entry shows that the filter takes out the secret and leaves its neighbour.
    Entries got = env.Build(Entries{std::string(name) + "=v", "KEEP=1"});
    EXPECT_EQ(got, Entries{"KEEP=1"}) << name;
  }
  // Names match whole and with their case: neither a shared prefix nor lower case makes a secret.
  EXPECT_FALSE(IsSecretName("VANTLE_HOME"));
  EXPECT_FALSE(IsSecretName("vantle_token"));
}

using base::ScopedEnv;

// Runs env as a child and returns its output lines as entries. The program is given by absolute
// path, so it is found whatever search path a test has set. A null tweak leaves the command's
// default environment; a failed run records a test failure and returns an empty list. A value
// containing a newline would come back as several entries.
Entries ChildEnv(Env* tweak) {
  auto cmd = Command::Make(base::Background(), "/usr/bin/env", {});
  EXPECT_TRUE(cmd.has_value());
  if (!cmd) return {};
  if (tweak != nullptr) (*cmd)->Environment() = *tweak;
  auto out = (*cmd)->Output();
  EXPECT_TRUE(out.has_value()) << (out ? "" : out.error().Text());
  Entries lines;
  if (!out) return lines;
  for (std::string_view line : base::Split(*out, "\n")) {
    if (!line.empty()) lines.emplace_back(line);
  }
  return lines;
}

// Compares whole "NAME=value" entries, so a false result rules out that value and not the name.
bool Has(const Entries& env, std::string_view entry) {
  return std::find(env.begin(), env.end(), entry) != env.end();
}

TEST(EnvTest, ChildSeesTheFilteredDaemonEnvironment) {
  ScopedEnv token("VANTLE_TOKEN", "daemon-token");
  ScopedEnv key("OPENAI_API_KEY", "sk-daemon");
  ScopedEnv home("VANTLE_HOME", "/tmp/vantle-home");

  Entries plain = ChildEnv(nullptr);
  EXPECT_TRUE(Has(plain, "VANTLE_HOME=/tmp/vantle-home"));
  EXPECT_FALSE(Has(plain, "VANTLE_TOKEN=daemon-token"));
  EXPECT_FALSE(Has(plain, "OPENAI_API_KEY=sk-daemon"));

  Env passing;
  // Keep passes the daemon's own value on, while Set supplies a new one. The token is left out of
  // both, so it must still be withheld.
  passing.Keep("OPENAI_API_KEY");
  passing.Set("VANTLE_AGENT", "session-1");
  Entries kept = ChildEnv(&passing);
  EXPECT_TRUE(Has(kept, "OPENAI_API_KEY=sk-daemon"));
  EXPECT_TRUE(Has(kept, "VANTLE_AGENT=session-1"));
  EXPECT_FALSE(Has(kept, "VANTLE_TOKEN=daemon-token"));
}


TEST(EnvTest, SearchPathReachesChildrenAndLookups) {
  ScopedEnv path("PATH", "/usr/bin:/bin");
  // This leaves the PATH variable alone; the nonexistent first folder makes the two values easy to
  // tell apart.
  SetSearchPath("/nonexistent/first:/usr/bin:/bin");
  Entries widened = ChildEnv(nullptr);
  EXPECT_TRUE(Has(widened, "PATH=/nonexistent/first:/usr/bin:/bin"));
  EXPECT_EQ(SearchPath(), "/nonexistent/first:/usr/bin:/bin");
  // An explicit PATH of the command still wins.
  Env own;
  own.Set("PATH", "/bin");
  // The search path goes into the base list and changes are applied after it, so the command's own
  // PATH has the last word.
  EXPECT_TRUE(Has(ChildEnv(&own), "PATH=/bin"));
  SetSearchPath("/nonexistent/only");
  // The PATH variable still names folders that hold sh, so this shows that lookups follow the path
  // that was set.
  EXPECT_FALSE(LookPath("sh").has_value());

  // An empty path removes the setting, and the PATH variable counts again for lookups and children
  // alike.
  SetSearchPath("");
  EXPECT_EQ(SearchPath(), "/usr/bin:/bin");
  EXPECT_TRUE(Has(ChildEnv(nullptr), "PATH=/usr/bin:/bin"));
  EXPECT_TRUE(LookPath("sh").has_value());
}

}  // namespace
}  // namespace vantle::proc
