/*
 * Checks the Codex backend: the words of its command line, the TOML values inside them, the
 * default model, the model catalog, the probe and whole runs. The argument, TOML and catalog tests
 * call the functions directly. The probe and most run tests start a program from the test data
 * folder, steered by FAKE_CODEX_ variables, and the conversation test reads back the files left in
 * its work folder. Environment variables are set through ScopedEnv objects, so where one is
 * declared decides which calls see it.
 */
#include "agent/backends/codex/codex.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "agent/backends/cli/tool_server.h"
#include "base/context.h"
#include "base/scoped_env.h"
#include "base/strings.h"
#include "fsx/testdir.h"
#include "mcp/server.h"

namespace vantle::agent {
namespace {

// The build has to define both macros, or this file does not compile.
const std::string kTestdata = VANTLE_TESTDATA_DIR;
const std::string kCliTestdata = VANTLE_CLI_TESTDATA_DIR;

// With an empty home the backend looks for its folder through CODEX_HOME and then HOME, as
// DefaultModelFolders checks.
Codex codexAt(std::string path, std::string home = "") {
  Codex c;
  c.path = std::move(path);
  c.home = std::move(home);
  return c;
}

// Counts the words that begin with prefix. Given "NAME=", it finds an environment variable
// whatever its value, which suits checks that a variable is absent.
size_t count(const std::vector<std::string>& list, std::string_view prefix) {
  return std::count_if(list.begin(), list.end(),
                       [&](const std::string& w) { return w.starts_with(prefix); });
}

// Compares whole lists, so the order of the words is part of what is checked: "resume" directly
// after "exec", then the fixed flags, then the optional ones, and the thread id just before the
// closing "-".
TEST(CodexArgsTest, PlainRunAndResume) {
  const std::vector<std::string> fixed = {"--json", "--skip-git-repo-check",
                                          "-c",     "approval_policy=\"never\"",
                                          "-c",     "sandbox_mode=\"workspace-write\""};
  std::vector<std::string> want = {"exec"};
  want.insert(want.end(), fixed.begin(), fixed.end());
  // The prompt is not among the words; both forms end in a lone "-".
  want.push_back("-");
  EXPECT_EQ(Codex::Args(Spec{}), want);

  Spec resumed{.resumeID = "th-9", .model = "gpt-5", .images = {"/a.png", "/b.png"}};
  want = {"exec", "resume"};
  want.insert(want.end(), fixed.begin(), fixed.end());
  want.insert(want.end(), {"-m", "gpt-5", "-i", "/a.png", "-i", "/b.png", "th-9", "-"});
  EXPECT_EQ(Codex::Args(resumed), want);
}

// The effort hi"gh has to arrive as "hi\"gh", with the inner quote escaped; otherwise the TOML
// string would end early.
TEST(CodexArgsTest, EffortIsAQuotedTOMLString) {
  const std::vector<std::string> args = Codex::Args(Spec{.effort = "hi\"gh"});
  auto it = std::find(args.begin(), args.end(), "model_reasoning_effort=\"hi\\\"gh\"");
  ASSERT_NE(it, args.end());
  // Stepping back one word stays in range, because the list begins with "exec".
  EXPECT_EQ(*(it - 1), "-c");
}

TEST(CodexArgsTest, ToolServerEntry) {
  struct Case {
    std::string name;
    MCPServer entry;
    std::vector<std::string> want;  // the mcp_servers words, in order
  };
  const std::string approve = ".approval_mode=\"approve\"";
  const Case cases[] = {
      {"no entry", MCPServer{.args = {"mcp"}, .env = {{"VANTLE_SPAWN", "2"}}}, {}},
      {"empty environment",
       MCPServer{.command = "/bin/d", .args = {"mcp", "--require-daemon"}},
       {"mcp_servers.vantle.command=\"/bin/d\"",
        "mcp_servers.vantle.args=[\"mcp\",\"--require-daemon\"]"}},
      {"home and empty spawn",
       MCPServer{.command = "/bin/d", .env = {{"VANTLE_SPAWN", ""}, {"VANTLE_HOME", "/h<1>"}}},
       {"mcp_servers.vantle.command=\"/bin/d\"", "mcp_servers.vantle.args=[]",
        "mcp_servers.vantle.env={VANTLE_HOME=\"/h\\u003c1\\u003e\",VANTLE_SPAWN=\"\"}"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<std::string> args = Codex::Args(Spec{.mcp = c.entry});
    std::vector<std::string> got;
    std::vector<std::string> tools;
    // Splits the server words in two: the approvals of single tools, compared with mcp::ToolNames,
    // and the rest, compared with the row.
    for (size_t i = 0; i < args.size(); ++i) {
      if (!args[i].starts_with("mcp_servers")) continue;
      EXPECT_EQ(args[i - 1], "-c");
      (args[i].starts_with("mcp_servers.vantle.tools.") ? tools : got).push_back(args[i]);
    }
    EXPECT_EQ(got, c.want);
    if (c.entry.command.empty()) {
      EXPECT_TRUE(tools.empty());
      continue;
    }
    std::vector<std::string> wantTools;
    // No row with a command has a non-empty VANTLE_SPAWN, so the list without sub-agent tools is
    // the right one for each of them.
    for (const std::string& t : mcp::ToolNames(false)) {
      wantTools.push_back("mcp_servers.vantle.tools." + t + approve);
    }
    EXPECT_EQ(tools, wantTools);
    EXPECT_EQ(args.back(), "-");
  }

  // Sub-agent tools are approved only for a non-empty VANTLE_SPAWN.
  Spec spawn{.mcp = MCPServer{.command = "/bin/d", .env = {{"VANTLE_SPAWN", "3"}}}};
  const std::vector<std::string> args = Codex::Args(spawn);
  EXPECT_EQ(count(args, "mcp_servers.vantle.tools.spawn_agents" + approve), 1u);
  // Counting by the common prefix shows that the approvals are as many as the full tool list, so
  // spawn_agents comes on top of the other tools and does not replace them.
  EXPECT_EQ(count(args, "mcp_servers.vantle.tools."), mcp::ToolNames(true).size());
  EXPECT_GT(mcp::ToolNames(true).size(), mcp::ToolNames(false).size());
  // mcpTools has to agree with the approvals on the command line, as both depend on the same
  // VANTLE_SPAWN.
  EXPECT_EQ(mcpTools(spawn), mcp::ToolNames(true));
}

TEST(CodexTOMLTest, Values) {
  // The pairs are given as B, A and come out as A, B, so equal environments give equal words
  // whatever order they were written in.
  EXPECT_EQ(tomlTable({{"B", "2"}, {"A", "1"}}), "{A=\"1\",B=\"2\"}");
  EXPECT_EQ(tomlTable({}), "{}");
  EXPECT_EQ(tomlArray({}), "[]");
  EXPECT_EQ(tomlArray({"a", "b\\c"}), "[\"a\",\"b\\\\c\"]");
  EXPECT_EQ(tomlString("a<b>&\"\n"), "\"a\\u003cb\\u003e\\u0026\\\"\\n\"");
}

TEST(CodexTOMLTest, TopLevelModel) {
  struct Case {
    std::string name;
    std::string file;
    std::string want;
  };
  // The scan ends at the first table header, even an indented one, and at the first line whose key
  // is model, even when its value cannot be read: "model = o3" gives nothing although a quoted
  // "o4" follows. A commented line and the key models do not match. A line of 70000 spaces ends
  // the scan too, so the model after it is not found.
  const Case cases[] = {
      {"double quotes and comment", "model = \"o3\" # the fast one\n", "o3"},
      {"single quotes", "model='o3'\n", "o3"},
      {"escapes", "  model = \"a\\tb\\u00e9\"\r\n", "a\tb\u00e9"},
      {"backquotes", "model = `o4`", "o4"},
      {"after other keys", "approval = \"x\"\n# model = \"no\"\nmodels = \"no\"\nmodel = \"gpt\"\n",
       "gpt"},
      {"only after a table header", "[profiles.fast]\nmodel = \"o3\"\n", ""},
      {"table before a later top-level line", "name = 1\n  [x]\nmodel = \"o3\"\n", ""},
      {"unquoted first line wins", "model = o3\nmodel = \"o4\"\n", ""},
      {"single quote alone", "model = '\n", ""},
      {"bad escape", "model = \"a\\qb\"\n", ""},
      {"empty file", "", ""},
      {"no final line feed", "x = 1\nmodel = \"last\"", "last"},
      {"line too long", std::string(70000, ' ') + "\nmodel = \"o3\"\n", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::istringstream in(c.file);
    EXPECT_EQ(topLevelTOMLString(in, "model"), c.want);
  }
}

// Each folder names a different model, so the result tells which file was read.
TEST(CodexTOMLTest, DefaultModelFolders) {
  fsx::TestDir own;
  fsx::TestDir env;
  fsx::TestDir home;
  fsx::TestDir::Write(own / "config.toml", "model = \"own\"\n");
  fsx::TestDir::Write(env / "config.toml", "model = \"env\"\n");
  std::filesystem::create_directories(home / ".codex");
  fsx::TestDir::Write(home / ".codex/config.toml", "model = \"home\"\n");

  base::ScopedEnv homeVar("HOME", home.Path());
  {
    base::ScopedEnv codexHome("CODEX_HOME", env.Path());
    // The backend's own home wins although CODEX_HOME is set; without it CODEX_HOME wins over
    // HOME.
    EXPECT_EQ(codexAt("", own.Path()).DefaultModel(), "own");
    EXPECT_EQ(Codex{}.DefaultModel(), "env");
  }
  // An empty CODEX_HOME counts as not set, so the .codex folder under HOME is used.
  base::ScopedEnv noCodexHome("CODEX_HOME", "");
  EXPECT_EQ(Codex{}.DefaultModel(), "home");
  // A home without a config.toml gives no model; the lookup does not go on to the folder under
  // HOME, which has one.
  EXPECT_EQ(codexAt("", own / "missing").DefaultModel(), "");
}

TEST(CodexModelsTest, Catalog) {
  struct Case {
    std::string name;
    std::string raw;
    std::vector<std::string> ids;
  };
  // Entries are sorted by rising priority and ties keep their order: a has 1 and comes first, then
  // b and c, both with 2. An empty slug is dropped, and visibility is compared with case, so
  // "List" does not pass. One member of the wrong kind makes the whole catalog empty, not just its
  // own entry.
  const Case cases[] = {
      {"filter and stable priority order",
       R"({"models":[{"slug":"b","visibility":"list","priority":2},)"
       R"({"slug":"hidden","visibility":"hide","priority":0},)"
       R"({"slug":"","visibility":"list","priority":0},)"
       R"({"slug":"a","visibility":"list","priority":1},)"
       R"({"slug":"c","visibility":"list","priority":2},)"
       R"({"slug":"d","visibility":"List","priority":0}]})",
       {"a", "b", "c"}},
      {"not json", "models: none", {}},
      {"wrong member kind", R"({"models":[{"slug":"a","visibility":"list","priority":"1"}]})", {}},
      {"no models", "{}", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> ids;
    for (const Model& m : parseCodexModels(c.raw)) ids.push_back(m.id);
    EXPECT_EQ(ids, c.ids);
  }
  // Neither entry has a priority, and both are still listed in input order. An empty display_name
  // falls back to the slug.
  const std::vector<Model> named = parseCodexModels(
      R"({"models":[{"slug":"x","display_name":"","description":"d","visibility":"list"},)"
      R"({"slug":"y","display_name":"Why","visibility":"list"}]})");
  ASSERT_EQ(named.size(), 2u);
  EXPECT_EQ(named[0].name, "x");
  EXPECT_EQ(named[0].description, "d");
  EXPECT_EQ(named[1].name, "Why");
}

TEST(CodexProbeTest, ThroughTheProgram) {
  fsx::TestDir config;
  fsx::TestDir::Write(config / "config.toml", "model = \"gpt-top\"\n");
  Codex c = codexAt(kTestdata + "/codex", config.Path());

  struct Case {
    std::string version;
    std::string want;
  };
  // The version is the same with and without the program name in front of it.
  for (const Case& v : {Case{"codex-cli 1.2.3", "1.2.3"}, Case{"1.2.3", "1.2.3"}}) {
    SCOPED_TRACE(v.version);
    base::ScopedEnv version("FAKE_CODEX_VERSION", v.version);
    const BackendStatus st = c.Probe(base::Background());
    EXPECT_TRUE(st.available);
    EXPECT_EQ(st.id, "codex");
    EXPECT_EQ(st.name, "Codex");
    EXPECT_EQ(st.version, v.want);
    EXPECT_EQ(st.detail, "Logged in using ChatGPT");
    ASSERT_EQ(st.models.size(), 2u);
    EXPECT_EQ(st.models[0].id, "gpt-top");
    EXPECT_EQ(st.models[1].name, "gpt-low");
    EXPECT_EQ(st.defaultModel, "gpt-top");
  }

  // Stays set to the end of the test. When the sign-in is refused, the version is still filled in
  // but the models are left empty.
  base::ScopedEnv out("FAKE_CODEX_LOGIN", "out");
  BackendStatus st = c.Probe(base::Background());
  EXPECT_FALSE(st.available);
  EXPECT_EQ(st.version, "1.2.3");
  EXPECT_EQ(st.detail, "Not signed in. Run `codex login` in a terminal.");
  EXPECT_TRUE(st.models.empty());

  // A program that cannot be checked is another matter than one that says no.
  fsx::TestDir bin;
  fsx::TestDir::Write(bin / "codex", "not a program");
  // The path now names a file that exists but cannot run, so the detail speaks of a failed check
  // and not of a missing sign-in. The path set after it does not exist, which gives a third kind
  // of detail.
  c.path = bin / "codex";
  st = c.Probe(base::Background());
  EXPECT_FALSE(st.available);
  EXPECT_EQ(st.version, "");
  EXPECT_TRUE(st.detail.starts_with("Could not check the Codex sign-in: ")) << st.detail;

  c.path = "/nonexistent/codex";
  st = c.Probe(base::Background());
  EXPECT_FALSE(st.available);
  EXPECT_TRUE(st.detail.starts_with("codex not found at /nonexistent/codex")) << st.detail;
}

struct Collected {
  std::vector<Event> events;
  // The function returned holds a pointer to this object, so the object has to stay in place and
  // outlive the run it is passed to.
  EventFunc fn() {
    return [this](Event e) { events.push_back(std::move(e)); };
  }
  std::vector<std::string> types() const {
    std::vector<std::string> out;
    for (const Event& e : events) out.push_back(e.type);
    return out;
  }
};

// Copies each piece into a string of its own, because the callers pass a temporary whose text is
// gone after the call.
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  for (std::string_view l : base::Split(base::TrimSpace(text), "\n")) out.emplace_back(l);
  return out;
}

TEST(CodexRunTest, ConversationThroughTheProgram) {
  fsx::TestDir work;
  base::ScopedEnv openai("OPENAI_API_KEY", "sk-open");
  // This key and the token below must not reach the program, while the OpenAI key must. The checks
  // on env.txt look for all three.
  base::ScopedEnv gemini("GEMINI_API_KEY", "gm-secret");
  base::ScopedEnv token("VANTLE_TOKEN", "tok-secret");
  Codex c = codexAt(kTestdata + "/codex");
  Collected got;
  Spec spec{.prompt = "Draw a card\nwith two lines", .resumeID = "th-0", .workDir = work.Path()};
  auto st = c.Run(base::Background(), spec, got.fn());
  ASSERT_TRUE(st) << st.error().Text();

  EXPECT_EQ(fsx::TestDir::Read(work / "prompt.txt"), "Draw a card\nwith two lines");
  // One word per line is enough to compare the lists, because none of these words holds a line
  // break. The prompt does hold one and is checked through prompt.txt.
  EXPECT_EQ(lines(fsx::TestDir::Read(work / "args.txt")), Codex::Args(spec));
  const std::vector<std::string> env = lines(fsx::TestDir::Read(work / "env.txt"));
  EXPECT_EQ(std::count(env.begin(), env.end(), "OPENAI_API_KEY=sk-open"), 1);
  EXPECT_EQ(count(env, "GEMINI_API_KEY="), 0u);
  EXPECT_EQ(count(env, "VANTLE_TOKEN="), 0u);

  // The two tool events show a command first running and then completed with its output.
  EXPECT_EQ(got.types(), (std::vector<std::string>{"started", "thinking", "tool", "tool", "text",
                                                   "text", "usage"}));
  EXPECT_EQ(got.events[0].threadID, "th-1");
  EXPECT_EQ(got.events[2].tool->status, "running");
  EXPECT_EQ(got.events[3].tool->status, "completed");
  EXPECT_EQ(got.events[3].tool->output, "a.txt");
  // An error item is passed on as an event and does not fail the run: the status above was fine.
  EXPECT_EQ(got.events[4].error, "tool server slow");
  EXPECT_EQ(got.events[5].text, "Done");
  EXPECT_EQ(got.events[6].usage->cachedInputTokens, 40);
}

TEST(CodexRunTest, Failures) {
  struct Case {
    std::string run;
    std::string want;
    // Events handed to the callback. A failure of the run is returned as the status and not
    // emitted, so "error-line" has an error text but 0 events.
    size_t events;
  };
  const Case cases[] = {
      // The last failure line wins, even though the program exits with status 0.
      {"failed", "quota exceeded", 1},
      {"error-line", "the agent turn failed", 0},
      {"crash", "codex exited: exit status 4: model not supported", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.run);
    fsx::TestDir work;
    base::ScopedEnv run("FAKE_CODEX_RUN", c.run);
    Codex codex = codexAt(kTestdata + "/codex");
    Collected got;
    auto st = codex.Run(base::Background(), Spec{.prompt = "p", .workDir = work.Path()}, got.fn());
    ASSERT_FALSE(st);
    EXPECT_EQ(st.error().Text(), c.want);
    EXPECT_EQ(got.events.size(), c.events);
  }

  Codex missing = codexAt("/nonexistent/codex");
  Collected got;
  auto st = missing.Run(base::Background(), Spec{}, got.fn());
  ASSERT_FALSE(st);
  EXPECT_TRUE(st.error().Text().starts_with("codex not found at ")) << st.error().Text();
}

TEST(CodexRunTest, CancelEndsTheRun) {
  Codex c = codexAt(kCliTestdata + "/ignore_term.sh");
  auto [ctx, cancel] = base::WithCancel(base::Background());
  // Cancels from a second thread, because Run blocks this one until the program has ended. The
  // pause gives the program time to start, so that the cancel meets a running process.
  std::thread stopper([cancel] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    cancel();
  });
  Collected got;
  auto st = c.Run(ctx, Spec{.prompt = "p"}, got.fn());
  // Has to come before the ASSERT below: a failing ASSERT returns from the test, and destroying a
  // thread that is not joined ends the whole process.
  stopper.join();
  ASSERT_FALSE(st);
  // The run reports the cancellation itself and not the exit status of the stopped program.
  EXPECT_TRUE(base::Is(st.error(), base::ErrCanceled));
}

}  // namespace
}  // namespace vantle::agent
