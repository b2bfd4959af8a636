#include "agent/backends/antigravity/antigravity.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "agent/backends/cli/tool_server.h"
#include "base/context.h"
#include "base/scoped_env.h"
#include "base/strings.h"
#include "fsx/path.h"
#include "fsx/testdir.h"

namespace vantle::agent {
namespace {

const std::string kTestdata = VANTLE_TESTDATA_DIR;
const std::string kCliTestdata = VANTLE_CLI_TESTDATA_DIR;
// The smallest settings file that has the rule; it is what the backend must write when there was
// none before.
const std::string kAllowed =
    "{\n  \"permissions\": {\n    \"allow\": [\n      \"mcp(vantle/*)\"\n    ]\n  }\n}\n";

// A backend whose workspaces and settings file live in root.
Antigravity agyIn(const fsx::TestDir& root, std::string path = kTestdata + "/agy") {
  Antigravity a;
  a.path = std::move(path);
  a.workspaces = root / "ws";
  a.settings = root / "gemini/antigravity-cli/settings.json";
  return a;
}

// A tool-server entry. The session goes into its environment and so sets workspaces apart, and
// spawn adds the variable that changes the tool note.
MCPServer entry(std::string session, bool spawn = false) {
  MCPServer e{.command = "/bin/vantle-daemon",
              .args = {"mcp", "--require-daemon"},
              .env = {{"VANTLE_AGENT", std::move(session)}}};
  if (spawn) e.env["VANTLE_SPAWN"] = "1";
  return e;
}

// Trimming first keeps a final line feed from adding an empty last item, so recorded arguments
// compare equal to a vector from Args.
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  for (std::string_view l : base::Split(base::TrimSpace(text), "\n")) out.emplace_back(l);
  return out;
}

std::string joined(const std::vector<std::string>& items) {
  std::string out;
  for (const std::string& s : items) out += (out.empty() ? "" : ", ") + s;
  return out;
}

// Gathers the events of a run in order. The callback holds this, so the object must stay in place
// and outlive the run that uses it.
struct Collected {
  std::vector<Event> events;
  EventFunc fn() {
    return [this](Event e) { events.push_back(std::move(e)); };
  }
  std::vector<std::string> types() const {
    std::vector<std::string> out;
    for (const Event& e : events) out.push_back(e.type);
    return out;
  }
};

TEST(AntigravityTest, ArgsAndModels) {
  // Neither the prompt nor the images show up among the arguments: the prompt is passed on
  // standard input and names the images itself.
  EXPECT_EQ(Antigravity::Args(Spec{.prompt = "p", .images = {"/a.png"}}),
            (std::vector<std::string>{"--output-format", "stream-json"}));
  EXPECT_EQ(Antigravity::Args(Spec{.resumeID = "c-1", .model = "gemini-3-pro"}),
            (std::vector<std::string>{"--output-format", "stream-json", "--model", "gemini-3-pro",
                                      "--conversation", "c-1"}));

  // A line is trimmed and split at its first tab, so "x\ty\tz" has the id "x" and the name "y\tz".
  // Lines without a tab, without an id or with a space in the id are dropped.
  const std::vector<Model> models = parseAgyModels(
      {"  gemini-3-pro\tGemini 3 Pro  ", "no tab", "bad id\tBad", "\tNo id", "bare\t", "x\ty\tz"});
  // "bare\t" loses its tab to the trimming.
  ASSERT_EQ(models.size(), 2u);
  EXPECT_EQ(models[0].id, "gemini-3-pro");
  EXPECT_EQ(models[0].name, "Gemini 3 Pro");
  EXPECT_EQ(models[1].id, "x");
  EXPECT_EQ(models[1].name, "y\tz");

  // The match ignores case and needs the whole complaint: "signed in" alone is what a working
  // account may print.
  EXPECT_TRUE(signedOut("Error: PLEASE Sign In"));
  EXPECT_TRUE(signedOut("you are not signed in"));
  EXPECT_FALSE(signedOut("signed in as dev"));
}

// Walks Probe from a working program through failures of the model listing to a failing version
// check and a missing program. Each failure must make the backend unavailable and name its reason
// in detail.
TEST(AntigravityTest, Probe) {
  fsx::TestDir root;
  Antigravity a = agyIn(root);
  BackendStatus st = a.Probe(base::Background());
  EXPECT_TRUE(st.available) << st.detail;
  EXPECT_EQ(st.id, "antigravity");
  EXPECT_EQ(st.name, "Antigravity");
  EXPECT_EQ(st.version, "agy 1.4.2");
  EXPECT_EQ(st.detail, "");
  EXPECT_EQ(st.defaultModel, "");
  std::vector<std::string> ids;
  for (const Model& m : st.models) ids.push_back(m.id);
  EXPECT_EQ(ids, (std::vector<std::string>{"gemini-3-pro", "claude-sonnet-4.5"}));
  EXPECT_EQ(st.models[1].name, "Claude Sonnet 4.5 (Thinking)");

  struct Case {
    std::string models;
    std::string detail;
  };
  const Case cases[] = {
      {"signed-out", "Not signed in. Run `agy` in a terminal and sign in."},
      // The sign-in complaint wins over the failure it came with.
      {"signed-out-stderr", "Not signed in. Run `agy` in a terminal and sign in."},
      {"fail", "Could not list Antigravity models: agy exited: exit status 1"},
      {"none", "agy lists no models for this account."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.models);
    // The variable is set for one pass of the loop only and reaches the program through the
    // environment it inherits.
    base::ScopedEnv env("FAKE_AGY_MODELS", c.models);
    st = a.Probe(base::Background());
    EXPECT_FALSE(st.available);
    EXPECT_EQ(st.detail, c.detail);
    EXPECT_TRUE(st.models.empty());
  }

  // This script fails at the version check, so the message is about that step and not about
  // listing models.
  a.path = kCliTestdata + "/fail.sh";
  st = a.Probe(base::Background());
  EXPECT_FALSE(st.available);
  EXPECT_EQ(st.detail, "agy --version failed");
  a.path = root / "missing";
  st = a.Probe(base::Background());
  EXPECT_FALSE(st.available);
  EXPECT_TRUE(st.detail.starts_with("agy not found at ")) << st.detail;
}

// Checks how a workspace folder is named and what is written into it. The name has to be the same
// on every call, since a resumed attempt and the tests below find the folder by computing it
// again.
TEST(AntigravityTest, Workspace) {
  fsx::TestDir root;
  const Antigravity a = agyIn(root);
  const Spec spec{.workDir = "/docs/one", .mcp = entry("s1")};
  const std::string dir = a.workspace(spec).value();
  EXPECT_EQ(fsx::Dir(dir), root / "ws");
  const std::string name = fsx::Base(dir);
  // Sixteen lower-case hex digits, so nothing of the document path or the session can be read from
  // the name or upset it as a path.
  EXPECT_EQ(name.size(), 16u);
  EXPECT_EQ(name.find_first_not_of("0123456789abcdef"), std::string::npos) << name;
  EXPECT_EQ(a.workspace(spec).value(), dir);
  // The document folder and the session each change the name on their own, so two sessions on one
  // document do not share a configuration.
  EXPECT_NE(a.workspace(Spec{.workDir = "/docs/two", .mcp = entry("s1")}).value(), dir);
  EXPECT_NE(a.workspace(Spec{.workDir = "/docs/one", .mcp = entry("s2")}).value(), dir);

  const std::string config = dir + "/.agents/mcp_config.json";
  // The text is compared exactly, so the members have to come in key order.
  EXPECT_EQ(fsx::TestDir::Read(config),
            R"({"mcpServers":{"vantle":{"args":["mcp","--require-daemon"],)"
            R"("command":"/bin/vantle-daemon","env":{"VANTLE_AGENT":"s1"}}}})");
  // The file is readable by its owner only, and so is the folder around it.
  EXPECT_EQ(fsx::TestDir::Mode(config), 0600);
  EXPECT_EQ(fsx::TestDir::Mode(dir + "/.agents"), 0700);

  // Without an entry the file goes; a file put into that workspace by hand goes too.
  const std::string bare = a.workspace(Spec{.workDir = "/docs/one"}).value();
  fsx::TestDir::Write(bare + "/.agents/mcp_config.json", "{}");
  ASSERT_TRUE(a.workspace(Spec{.workDir = "/docs/one"}));
  EXPECT_FALSE(std::filesystem::exists(bare + "/.agents/mcp_config.json"));
  EXPECT_TRUE(std::filesystem::is_directory(bare + "/.agents"));

  // The default root is in the user's cache folder.
  base::ScopedEnv cache("XDG_CACHE_HOME", root / "cache");
  Antigravity def;
  // Only the parent is compared; the last part is the computed name.
  EXPECT_EQ(fsx::Dir(def.workspace(spec).value()), root / "cache/vantle/antigravity-workspaces");

  // A regular file where the root folder should be makes the creation fail.
  fsx::TestDir::Write(root / "file", "x");
  Antigravity blocked = agyIn(root);
  blocked.workspaces = root / "file";
  auto failed = blocked.workspace(spec);
  ASSERT_FALSE(failed);
  // The path operator joins plain text, so the end of the message is written as part of the file
  // name.
  EXPECT_EQ(failed.error().Text(),
            "antigravity workspace: mkdir " + root / "file: not a directory");
}

// Takes allowVantleTools through a missing file, one that already has the rule, one that needs it
// and several it must refuse. The same path is overwritten between the steps, so their order
// matters only within each step.
TEST(AntigravityTest, SettingsFile) {
  fsx::TestDir root;
  Antigravity a = agyIn(root);
  const std::string path = a.settingsPath();
  EXPECT_EQ(path, root / "gemini/antigravity-cli/settings.json");

  // Missing: created with the rule, owner-only.
  ASSERT_TRUE(a.allowVantleTools());
  EXPECT_EQ(fsx::TestDir::Read(path), kAllowed);
  EXPECT_EQ(fsx::TestDir::Mode(path), 0600);
  EXPECT_EQ(fsx::TestDir::Mode(fsx::Dir(path)), 0700);

  // Already allowed: left byte for byte, never rewritten.
  const std::string mine = "{ \"permissions\" : {\"allow\":[\"mcp(vantle/*)\"]},\"z\":1.0 }";
  fsx::TestDir::Write(path, mine);
  ::chmod(path.c_str(), 0644);
  ASSERT_TRUE(a.allowVantleTools());
  EXPECT_EQ(fsx::TestDir::Read(path), mine);
  // A mode of 0644 is the second sign: a newly created file would have 0600.
  EXPECT_EQ(fsx::TestDir::Mode(path), 0644);

  // Other members of "permissions" stay.
  fsx::TestDir::Write(path, R"x({"permissions":{"deny":["run_command(*)"]}})x");
  ASSERT_TRUE(a.allowVantleTools());
  EXPECT_EQ(fsx::TestDir::Read(path),
            "{\n  \"permissions\": {\n    \"allow\": [\n      \"mcp(vantle/*)\"\n    ],\n"
            "    \"deny\": [\n      \"run_command(*)\"\n    ]\n  }\n}\n");

  // Unexpected forms are left alone with the manual step.
  for (const std::string bad : {"[]", R"x({"permissions":{"allow":"mcp(vantle/*)"}})x", "{oops"}) {
    SCOPED_TRACE(bad);
    fsx::TestDir::Write(path, bad);
    // Text that is refused must still be on disk unchanged, and the error tells the user which
    // rule to add to which file.
    auto st = a.allowVantleTools();
    ASSERT_FALSE(st);
    EXPECT_EQ(st.error().Text(), "add \"mcp(vantle/*)\" to permissions.allow in " + path +
                                     " so Antigravity can use Vantle's tools");
    EXPECT_EQ(fsx::TestDir::Read(path), bad);
  }

  // A settings path that is a folder cannot be read.
  a.settings = root.Path();
  auto st = a.allowVantleTools();
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().Text(),
            "read antigravity settings: read " + root.Path() + ": is a directory");

  // The default path is in the user's home folder, else relative to the working folder.
  Antigravity def;
  {
    // The block ends this setting of HOME before the next one sets it to an empty value.
    base::ScopedEnv home("HOME", "/home/u");
    EXPECT_EQ(def.settingsPath(), "/home/u/.gemini/antigravity-cli/settings.json");
  }
  base::ScopedEnv home("HOME", "");
  EXPECT_EQ(def.settingsPath(), ".gemini/antigravity-cli/settings.json");
}

// Checks the text sent on standard input: the headless notice and tool note first, then the list
// of images, then the user's prompt.
TEST(AntigravityTest, PromptAndToolNote) {
  fsx::TestDir root;
  const Antigravity a = agyIn(root);
  // The schema folder is derived from the place of the settings file, so moving the settings for a
  // test moves this path too.
  const std::string schemas = root / "gemini/antigravity-cli/mcp/vantle";
  const Spec spawn{.mcp = entry("s", true)};
  EXPECT_EQ(a.toolNote(spawn),
            "Use only call_mcp_tool on the vantle server (tools: " + joined(mcpTools(spawn)) +
                "; the schema of each is in " + schemas +
                "/<tool>.json) and view_file to read files. Never use run_command or write "
                "files: they are denied.");
  // The spawn variable changes the list of tools, and the note must follow it.
  EXPECT_NE(a.toolNote(spawn), a.toolNote(Spec{.mcp = entry("s")}));
  // Without a tool server there is nothing to steer the model towards.
  EXPECT_EQ(a.toolNote(Spec{}), "");

  fsx::TestDir::Write(root / "a.png", "PNG-A");
  fsx::TestDir::Write(root / "b.jpg", "JPG-B");
  const std::string ws = root / "w";
  std::filesystem::create_directories(ws);
  const Spec spec{
      .prompt = "Draw it", .images = {root / "a.png", root / "b.jpg"}, .mcp = entry("s")};
  // Images are copied into the workspace under their position counted from 1, so two files of the
  // same name from different folders stay apart. The prompt names the copies, not the originals.
  EXPECT_EQ(a.prompt(spec, ws).value(),
            "You run headless inside Vantle: nobody can approve tool calls, and a denied call "
            "ends your turn. " +
                a.toolNote(spec) +
                "\n\nThe user attached these reference images; look at each with view_file:\n- " +
                ws + "/images/1-a.png\n- " + ws + "/images/2-b.jpg\n\nDraw it");
  EXPECT_EQ(fsx::TestDir::Read(ws + "/images/2-b.jpg"), "JPG-B");
  EXPECT_EQ(fsx::TestDir::Mode(ws + "/images/1-a.png"), 0600);
  EXPECT_EQ(fsx::TestDir::Mode(ws + "/images"), 0700);

  // With neither a tool server nor images the prompt goes out unchanged, without the headless
  // notice.
  EXPECT_EQ(a.prompt(Spec{.prompt = "Just this"}, ws).value(), "Just this");
  auto missing = a.prompt(Spec{.images = {root / "gone.png"}}, ws);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().Text(),
            "antigravity image: open " + root / "gone.png: no such file or directory");
}

// A complete successful run: what the program was given is read from the files it left in the
// workspace, what it printed from the collected events.
TEST(AntigravityRunTest, TurnInTheWorkspace) {
  fsx::TestDir root;
  // Both variables are set in the parent on purpose, so that their absence from env.txt below
  // shows Run removed them from the program's environment.
  base::ScopedEnv token("VANTLE_TOKEN", "tok-secret");
  base::ScopedEnv gemini("GEMINI_API_KEY", "g-secret");
  Antigravity a = agyIn(root);
  Collected got;
  const Spec spec{.prompt = "Draw",
                  .resumeID = "old",
                  .model = "m",
                  .workDir = "/docs/one",
                  .mcp = entry("s1")};
  auto st = a.Run(base::Background(), spec, got.fn());
  ASSERT_TRUE(st) << st.error().Text();

  // Computing the workspace again gives the folder the run used, because the name depends only on
  // the spec.
  const std::string dir = a.workspace(spec).value();
  // The program works in its own workspace and not in the document folder "/docs/one".
  EXPECT_EQ(base::TrimSpace(fsx::TestDir::Read(dir + "/pwd.txt")), dir);
  EXPECT_EQ(lines(fsx::TestDir::Read(dir + "/args-0.txt")), Antigravity::Args(spec));
  EXPECT_EQ(fsx::TestDir::Read(dir + "/stdin-0.txt"), a.prompt(spec, dir).value());
  EXPECT_EQ(base::TrimSpace(fsx::TestDir::Read(dir + "/attempts.txt")), "1");
  const std::string env = fsx::TestDir::Read(dir + "/env.txt");
  EXPECT_EQ(env.find("VANTLE_TOKEN="), std::string::npos);
  EXPECT_EQ(env.find("GEMINI_API_KEY="), std::string::npos);
  EXPECT_EQ(fsx::TestDir::Read(a.settingsPath()), kAllowed);

  // The usage comes last, after the attempt's own output. The "agy-0-1" checked below stands for
  // attempt 0 and step 1.
  EXPECT_EQ(got.types(), (std::vector<std::string>{"started", "text", "tool", "tool", "usage"}));
  EXPECT_EQ(got.events[0].threadID, "conv-1");
  EXPECT_EQ(got.events[1].itemID, "agy-0-1");
  EXPECT_EQ(got.events[1].text, "Drawing now");
  EXPECT_EQ(got.events[2].tool->kind, "mcp");
  EXPECT_EQ(got.events[2].tool->output, "ok");
  EXPECT_EQ(got.events[3].tool->kind, "command");
  // The command is only a text in the program's output; the step is reported as failed with
  // "denied" as its output.
  EXPECT_EQ(got.events[3].tool->name, "rm -rf /");
  EXPECT_EQ(got.events[3].tool->output, "denied");
  EXPECT_EQ(got.events[3].tool->status, "failed");
  EXPECT_EQ(got.events[4].usage->inputTokens, 55);
  EXPECT_EQ(got.events[4].usage->turns, 3);
}

// Each attempt here ends in a denial, so Run resumes the conversation twice and gives up after the
// third attempt with the names of the denied actions.
TEST(AntigravityRunTest, DeniedTurnsAreResumed) {
  fsx::TestDir root;
  base::ScopedEnv run("FAKE_AGY_RUN", "denied");
  Antigravity a = agyIn(root);
  Collected got;
  const Spec spec{.prompt = "Draw", .workDir = "/docs/one", .mcp = entry("s1")};
  auto st = a.Run(base::Background(), spec, got.fn());
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().Text(),
            "Antigravity stopped: it needed approval for run_command, write_to_file, which "
            "Vantle cannot give it");

  const std::string dir = a.workspace(spec).value();
  EXPECT_EQ(base::TrimSpace(fsx::TestDir::Read(dir + "/attempts.txt")), "3");
  const std::string reminder =
      "Your last tool call was denied, because nobody can approve tool "
      "calls here. " +
      a.toolNote(spec) + " Continue the request from where you stopped.";
  // Args of an empty spec is enough for comparison, since the prompt, the document folder and the
  // tool server do not appear among the arguments.
  EXPECT_EQ(lines(fsx::TestDir::Read(dir + "/args-0.txt")), Antigravity::Args(Spec{}));
  for (const std::string n : {"1", "2"}) {
    SCOPED_TRACE(n);
    // The later attempts continue "conv-1", the id reported by the first, although the spec has no
    // resumeID. They send a reminder instead of the prompt, which the conversation already holds.
    EXPECT_EQ(
        lines(fsx::TestDir::Read(dir + "/args-" + n + ".txt")),
        (std::vector<std::string>{"--output-format", "stream-json", "--conversation", "conv-1"}));
    EXPECT_EQ(fsx::TestDir::Read(dir + "/stdin-" + n + ".txt"), reminder);
  }
  // One "started" for the conversation; each attempt's usage carries the sum so far.
  EXPECT_EQ(got.types(), (std::vector<std::string>{"started", "usage", "usage", "usage"}));
  std::vector<std::vector<int64_t>> usage;
  for (const Event& e : got.events) {
    if (e.usage) {
      usage.push_back({e.usage->inputTokens, e.usage->cachedInputTokens, e.usage->outputTokens,
                       e.usage->turns});
    }
  }
  // Each attempt adds {120, 20, 10, 1}, so the third event carries three times that. The last
  // usage is the total and must not be summed with those before it.
  EXPECT_EQ(usage, (std::vector<std::vector<int64_t>>{
                       {120, 20, 10, 1}, {240, 40, 20, 2}, {360, 60, 30, 3}}));
}

// One row for each way a run can end, with the error text, the number of attempts and the events.
// The same scenario with and without a tool server must end alike.
TEST(AntigravityRunTest, Outcomes) {
  struct Case {
    std::string run;
    bool withEntry;
    std::string want;  // empty: success
    std::string attempts;
    std::vector<std::string> types;
  };
  // Without an "init" line there is no conversation id to resume, so that denial is final after
  // one attempt. For "denied-once" the second attempt answers, which makes the whole run a
  // success.
  const Case cases[] = {
      {"denied-once", true, "", "2", {"started", "usage", "text", "usage"}},
      {"denied-no-init",
       true,
       "Antigravity stopped: it needed approval for run_command, write_to_file, which Vantle "
       "cannot give it",
       "1",
       {"usage"}},
      // A failed result wins over the denied actions.
      {"failed", true, "Antigravity stopped: cancelled", "1", {"started"}},
      {"crash", true, "agy exited: exit status 3: quota exceeded", "1", {"started"}},
      {"denied-once", false, "", "2", {"started", "usage", "text", "usage"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.run);
    // A new root for each case, because attempts.txt and the files next to it would otherwise
    // carry over when the spec is the same.
    fsx::TestDir root;
    base::ScopedEnv run("FAKE_AGY_RUN", c.run);
    Antigravity a = agyIn(root);
    Collected got;
    // A default MCPServer means that the run has no tool server.
    const Spec spec{.prompt = "p", .workDir = "/d", .mcp = c.withEntry ? entry("s") : MCPServer{}};
    auto st = a.Run(base::Background(), spec, got.fn());
    if (c.want.empty()) {
      EXPECT_TRUE(st) << st.error().Text();
    } else {
      ASSERT_FALSE(st);
      EXPECT_EQ(st.error().Text(), c.want);
    }
    EXPECT_EQ(got.types(), c.types);
    const std::string dir = a.workspace(spec).value();
    EXPECT_EQ(base::TrimSpace(fsx::TestDir::Read(dir + "/attempts.txt")), c.attempts);
    if (!c.withEntry) {
      // Without a tool server: no configuration, the settings untouched, and a reminder whose
      // two fixed parts meet directly.
      EXPECT_FALSE(std::filesystem::exists(dir + "/.agents/mcp_config.json"));
      EXPECT_FALSE(std::filesystem::exists(a.settingsPath()));
      EXPECT_EQ(fsx::TestDir::Read(dir + "/stdin-0.txt"), "p");
      EXPECT_EQ(fsx::TestDir::Read(dir + "/stdin-1.txt"),
                "Your last tool call was denied, because nobody can approve tool calls here.  "
                "Continue the request from where you stopped.");
    }
  }
}

// Three failures that come before the program is started: no program, settings that cannot take
// the rule, and an image that cannot be read. One collector serves all three, so its being empty
// at the end covers each of them.
TEST(AntigravityRunTest, NothingStartsOnPreparationFailures) {
  fsx::TestDir root;
  Collected got;

  Antigravity missing = agyIn(root, root / "none/agy");
  auto st = missing.Run(base::Background(), Spec{.prompt = "p"}, got.fn());
  ASSERT_FALSE(st);
  EXPECT_TRUE(st.error().Text().starts_with("agy not found at ")) << st.error().Text();

  Antigravity refused = agyIn(root);
  std::filesystem::create_directories(fsx::Dir(refused.settingsPath()));
  // Valid JSON but not an object, so allowVantleTools refuses it. The spec needs a tool server for
  // the settings to be looked at.
  fsx::TestDir::Write(refused.settingsPath(), "[1]");
  const Spec spec{.prompt = "p", .workDir = "/d", .mcp = entry("s")};
  st = refused.Run(base::Background(), spec, got.fn());
  ASSERT_FALSE(st);
  EXPECT_TRUE(st.error().Text().starts_with("add \"mcp(vantle/*)\" to permissions.allow in "))
      << st.error().Text();
  // The program leaves attempts.txt in its workspace when it runs, so a missing file shows that it
  // was not started.
  EXPECT_FALSE(std::filesystem::exists(refused.workspace(spec).value() + "/attempts.txt"));

  // This shares the root with the refused settings, but the spec has no tool server, so they are
  // not consulted and the image is what fails.
  Antigravity noImage = agyIn(root);
  st =
      noImage.Run(base::Background(), Spec{.prompt = "p", .images = {root / "gone.png"}}, got.fn());
  ASSERT_FALSE(st);
  EXPECT_TRUE(st.error().Text().starts_with("antigravity image: ")) << st.error().Text();
  EXPECT_TRUE(got.events.empty());
}

// Cancels the context after a successful result has been printed and expects the cancellation as
// the outcome all the same.
TEST(AntigravityRunTest, CancelledRunReturnsTheContextError) {
  fsx::TestDir root;
  auto [ctx, cancel] = base::WithCancel(base::Background());
  Antigravity a = agyIn(root);
  // Replaces the running of the program, so the cancellation falls at an exact point: after both
  // lines were delivered and before the process result is returned.
  a.process = [&](const base::Context& c, const Command&, const LineFunc& onLine) {
    onLine(R"({"event":"init","conversation_id":"c"})");
    onLine(R"({"event":"result","result":{"status":"SUCCESS","num_turns":1,)"
           R"("usage":{"input_tokens":1,"output_tokens":2}}})");
    cancel();
    // c.Err() is read after cancel(), so it holds the cancellation error that Run must hand on
    // unchanged.
    return ProcessResult{.err = c.Err()};
  };
  Collected got;
  auto st = a.Run(ctx, Spec{.prompt = "p"}, got.fn());
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().Text(), "context canceled");
  // The attempt's usage still went out.
  EXPECT_EQ(got.types(), (std::vector<std::string>{"started", "usage"}));
}

}  // namespace
}  // namespace vantle::agent
