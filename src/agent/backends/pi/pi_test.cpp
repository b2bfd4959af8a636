/*
 * Checks the Pi backend from its command line and model list to whole runs, mostly against a fake
 * pi program that is picked by path and steered by FAKE_PI_ variables. During a run the program's
 * arguments, input, environment and extension end up as files in the working folder, where the
 * test reads them back. Each test has its own Pi home. Where TMPDIR points to a test folder, the
 * test can also see that the run leaves nothing behind.
 */
#include "agent/backends/pi/pi.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "agent/backends/pi/pi_extension.h"
#include "base/context.h"
#include "base/scoped_env.h"
#include "base/strings.h"
#include "fsx/path.h"
#include "fsx/testdir.h"
#include "mcp/server.h"

namespace vantle::agent {
namespace {

const std::string kTestdata = VANTLE_TESTDATA_DIR;
const std::string kCliTestdata = VANTLE_CLI_TESTDATA_DIR;

// The text is trimmed before the split, so a final line feed does not add an empty last line.
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  for (std::string_view l : base::Split(base::TrimSpace(text), "\n")) out.emplace_back(l);
  return out;
}

// Gives a Pi whose home lies inside the test folder, so settings come from files the test wrote.
// The folder is created here because the tests write straight into it.
Pi piIn(const fsx::TestDir& home, std::string path = kTestdata + "/pi") {
  Pi p;
  p.path = std::move(path);
  p.home = home / "pi-home";
  std::filesystem::create_directories(p.home);
  return p;
}

TEST(PiTest, Args) {
  const std::string six = "read,grep,find,ls,edit,write";
  // The positions matter as well as the contents: other checks take the extension path from index
  // 5 and the tool list from index 7.
  EXPECT_EQ(Pi::Args(Spec{.prompt = "p"}, "/t/vantle.js"),
            (std::vector<std::string>{"-p", "--mode", "json", "--no-approve", "--extension",
                                      "/t/vantle.js", "--tools", six}));

  std::string withTools = six;
  for (const std::string& n : mcp::ToolNames(false)) withTools += ",mcp__vantle__" + n;
  std::string withSpawn = six;
  for (const std::string& n : mcp::ToolNames(true)) withSpawn += ",mcp__vantle__" + n;
  // If both lists were equal, the spawn check at the end of this test would prove nothing.
  EXPECT_NE(withTools, withSpawn);

  // An empty VANTLE_SPAWN counts as off, so this spec expects the list without the spawn tools,
  // while the value "2" below turns them on. Each image becomes one argument with "@" in front,
  // and the space in "/a b.png" does not split it.
  const Spec full{.resumeID = "ps-1",
                  .model = "anthropic/claude",
                  .effort = "high",
                  .images = {"/a b.png", "/c.png"},
                  .mcp = MCPServer{.command = "/d", .env = {{"VANTLE_SPAWN", ""}}}};
  EXPECT_EQ(
      Pi::Args(full, "/e.js"),
      (std::vector<std::string>{"-p", "--mode", "json", "--no-approve", "--extension", "/e.js",
                                "--tools", withTools, "--model", "anthropic/claude", "--thinking",
                                "high", "--session", "ps-1", "@/a b.png", "@/c.png"}));
  const Spec spawn{.mcp = MCPServer{.command = "/d", .env = {{"VANTLE_SPAWN", "2"}}}};
  EXPECT_EQ(Pi::Args(spawn, "/e.js")[7], withSpawn);
}

TEST(PiTest, ModelTable) {
  // Five lines after the header give four models, since "lonely" has no model field. Runs of
  // spaces count as one separator. The id is provider, slash and model, so a model with its own
  // slash gives "openrouter/z-ai/glm-4.6".
  const std::vector<Model> models = parsePiModels(
      {"provider    model               context  images", "anthropic claude-4 200K yes",
       "openrouter z-ai/glm-4.6 128K no", "local llama3", "lonely", "google  gemini  1M  NO"});
  ASSERT_EQ(models.size(), 4u);
  EXPECT_EQ(models[0].id, "anthropic/claude-4");
  EXPECT_EQ(models[0].name, "claude-4");
  EXPECT_EQ(models[0].description, "anthropic");
  EXPECT_FALSE(models[0].textOnly);
  EXPECT_EQ(models[1].id, "openrouter/z-ai/glm-4.6");
  EXPECT_TRUE(models[1].textOnly);
  EXPECT_FALSE(models[2].textOnly);  // no images field on its line
  EXPECT_FALSE(models[3].textOnly);  // only "no" exactly

  // Without a header the first line is a model and nothing is text-only.
  const std::vector<Model> bare = parsePiModels({"anthropic claude-4 no", "x y no"});
  ASSERT_EQ(bare.size(), 2u);
  EXPECT_FALSE(bare[0].textOnly);
  EXPECT_FALSE(bare[1].textOnly);
  // A header with one field is no header.
  EXPECT_EQ(parsePiModels({"provider", "a b"}).size(), 1u);

  // The message is recognised in spite of its leading spaces, and the "a b" line after it does not
  // become a model.
  EXPECT_TRUE(parsePiModels({"  No models available.", "a b"}).empty());
  EXPECT_TRUE(parsePiModels({}).empty());
}

TEST(PiTest, AddedModelsAndDefaultModel) {
  fsx::TestDir home;
  Pi p = piIn(home);
  fsx::TestDir::Write(p.home + "/models.json",
                      R"({"providers":{"ollama":{"baseUrl":"http://127.0.0.1:11434/v1",)"
                      R"("models":[{"id":"llama3"},{"id":"qwen/coder"}]}}})");
  // A model counts as added only when provider and id both match. "qwen/coder" has a slash of its
  // own, "other" is not in the file, and "llama3" stands there under ollama, not anthropic.
  std::vector<Model> models = {{.id = "ollama/llama3"},
                               {.id = "ollama/qwen/coder"},
                               {.id = "ollama/other"},
                               {.id = "anthropic/llama3"}};
  markAddedModels(models, p.home);
  EXPECT_EQ(models[0].definedIn, p.home + "/models.json");
  EXPECT_EQ(models[1].definedIn, p.home + "/models.json");
  EXPECT_EQ(models[2].definedIn, "");
  EXPECT_EQ(models[3].definedIn, "");

  // A file that does not parse leaves the list as it was; markAddedModels reports no error.
  fsx::TestDir::Write(p.home + "/models.json", "{broken");
  std::vector<Model> untouched = {{.id = "ollama/llama3"}};
  markAddedModels(untouched, p.home);
  EXPECT_EQ(untouched[0].definedIn, "");

  struct Case {
    std::string name;
    std::string settings;  // empty: no file
    std::string want;
  };
  // The provider goes in front only when the model has no slash: "claude-4" becomes
  // "anthropic/claude-4", but "z-ai/glm-4.6" stays as it is. Settings that cannot be read or
  // decoded give an empty default, not an error.
  const Case cases[] = {
      {"provider and model", R"({"defaultProvider":"anthropic","defaultModel":"claude-4"})",
       "anthropic/claude-4"},
      {"model with a slash", R"({"defaultProvider":"openrouter","defaultModel":"z-ai/glm-4.6"})",
       "z-ai/glm-4.6"},
      {"model alone", R"({"defaultModel":"gpt-5"})", "gpt-5"},
      {"provider alone", R"({"defaultProvider":"anthropic"})", ""},
      {"wrong kind", R"({"defaultProvider":"a","defaultModel":5})", ""},
      {"not json", "{", ""},
      {"no file", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears the file of the case before, so that "no file" really runs without one. Removing a
    // file that does not exist is no error here.
    std::filesystem::remove(p.home + "/settings.json");
    if (!c.settings.empty()) fsx::TestDir::Write(p.home + "/settings.json", c.settings);
    EXPECT_EQ(p.DefaultModel(), c.want);
  }

  // Without an override Pi's folder comes from PI_CODING_AGENT_DIR.
  base::ScopedEnv dir("PI_CODING_AGENT_DIR", p.home);
  // The last case above left no settings file, so the first call finds nothing. The second finds
  // the file written in between, which shows that the folder comes from the variable.
  EXPECT_EQ(Pi{}.DefaultModel(), "");
  fsx::TestDir::Write(p.home + "/settings.json", R"({"defaultModel":"gpt-5"})");
  EXPECT_EQ(Pi{}.DefaultModel(), "gpt-5");
}

TEST(PiTest, Probe) {
  fsx::TestDir home;
  Pi p = piIn(home);
  fsx::TestDir::Write(p.home + "/settings.json",
                      R"({"defaultProvider":"anthropic","defaultModel":"claude-sonnet-4-5"})");
  fsx::TestDir::Write(p.home + "/models.json",
                      R"({"providers":{"local":{"models":[{"id":"llama3"}]}}})");
  BackendStatus st = p.Probe(base::Background());
  EXPECT_TRUE(st.available) << st.detail;
  EXPECT_EQ(st.id, "pi");
  EXPECT_EQ(st.name, "Pi");
  EXPECT_EQ(st.version, "pi 0.45.1");
  EXPECT_EQ(st.defaultModel, "anthropic/claude-sonnet-4-5");
  ASSERT_EQ(st.models.size(), 3u);
  EXPECT_EQ(st.models[1].id, "openrouter/z-ai/glm-4.6");
  EXPECT_TRUE(st.models[1].textOnly);
  EXPECT_FALSE(st.models[0].textOnly);
  // The mark on this entry shows that the probe also matches its list against models.json.
  EXPECT_EQ(st.models[2].definedIn, p.home + "/models.json");

  struct Case {
    std::string models;
    bool available;
    std::string detail;
  };
  // An empty list and a failed listing both make the backend unavailable, but with different
  // details: the first tells the user how to sign in, the second carries the exit status.
  const Case cases[] = {
      {"none", false,
       "No model is set up. Run `pi` in a terminal and sign in to a provider with /login."},
      {"fail", false, "Could not list Pi models: pi exited: exit status 1"},
      {"bare", true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.models);
    base::ScopedEnv env("FAKE_PI_MODELS", c.models);
    st = p.Probe(base::Background());
    EXPECT_EQ(st.available, c.available);
    EXPECT_EQ(st.detail, c.detail);
    // settings.json still names a default model here, but an unavailable backend must not report
    // it.
    if (!c.available) EXPECT_EQ(st.defaultModel, "");
  }

  // A program that runs and fails must read differently from a path where there is no program.
  p.path = kCliTestdata + "/fail.sh";
  st = p.Probe(base::Background());
  EXPECT_FALSE(st.available);
  EXPECT_EQ(st.detail, "pi --version failed");
  p.path = home / "missing";
  st = p.Probe(base::Background());
  // Only the start is compared, because the path that follows changes with each test folder.
  EXPECT_TRUE(st.detail.starts_with("pi not found at ")) << st.detail;
}

// Gathers the events of a run. The function from fn() holds a pointer to this object, so the
// object must stay in place until the run is over. Events of several runs add up in the same list.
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

TEST(PiRunTest, TurnWithTheExtension) {
  fsx::TestDir home, tmp;
  base::ScopedEnv tmpdir("TMPDIR", tmp.Path());
  // Two variables that must not reach the child process and, between them, a provider key that
  // must. The checks on env.txt below tell them apart.
  base::ScopedEnv token("VANTLE_TOKEN", "tok-secret");
  base::ScopedEnv anthropic("ANTHROPIC_API_KEY", "sk-ant");
  base::ScopedEnv unsplash("UNSPLASH_ACCESS_KEY", "un-secret");
  Pi p = piIn(home);
  const std::string work = home / "doc";
  std::filesystem::create_directories(work);
  const MCPServer entry{
      .command = "/bin/vantle-daemon", .args = {"mcp"}, .env = {{"VANTLE_AGENT", "s1"}}};
  const Spec spec{
      .prompt = "Draw a card", .model = "anthropic/claude", .workDir = work, .mcp = entry};
  Collected got;
  auto st = p.Run(base::Background(), spec, got.fn());
  ASSERT_TRUE(st) << st.error().Text();

  EXPECT_EQ(base::TrimSpace(fsx::TestDir::Read(work + "/pwd.txt")), work);
  // The prompt arrives on standard input; it is not among the arguments.
  EXPECT_EQ(fsx::TestDir::Read(work + "/stdin.txt"), "Draw a card");
  const std::vector<std::string> args = lines(fsx::TestDir::Read(work + "/args.txt"));
  ASSERT_GT(args.size(), 5u);
  // The extension's folder gets a new name for each run, so the path is taken from the real
  // arguments and used to build the expected list.
  const std::string extension = args[5];
  EXPECT_EQ(args, Pi::Args(spec, extension));
  EXPECT_EQ(fsx::Base(fsx::Dir(extension)).substr(0, 10), "vantle-pi-");
  EXPECT_EQ(fsx::Dir(fsx::Dir(extension)), tmp.Path());
  // The original is deleted when the run ends, so the check reads the copy made in the working
  // folder during the run.
  EXPECT_EQ(fsx::TestDir::Read(work + "/extension.js"), piExtension(entry, work));
  // The folder went with the run.
  EXPECT_FALSE(std::filesystem::exists(fsx::Dir(extension)));
  EXPECT_TRUE(tmp.Names().empty());

  const std::string env = fsx::TestDir::Read(work + "/env.txt");
  EXPECT_EQ(env.find("VANTLE_TOKEN="), std::string::npos);
  EXPECT_EQ(env.find("UNSPLASH_ACCESS_KEY="), std::string::npos);
  EXPECT_NE(env.find("ANTHROPIC_API_KEY=sk-ant"), std::string::npos);

  EXPECT_EQ(got.types(), (std::vector<std::string>{"started", "thinking", "text", "usage", "tool",
                                                   "tool", "tool", "text", "usage"}));
  EXPECT_EQ(got.events[0].threadID, "ps-1");
  EXPECT_EQ(got.events[2].itemID, "resp-1:2");
  EXPECT_EQ(got.events[5].tool->image, "data:image/png;base64,QUJD");
  EXPECT_EQ(got.events[6].itemID, "t2");
  EXPECT_EQ(got.events[6].tool->output, std::string(8000, 'x') + "\u2026");
  EXPECT_EQ(got.events[6].tool->status, "failed");
  EXPECT_EQ(got.events[7].itemID, "pi-1700:0");
  // The last usage event holds the totals of both messages, hence two turns.
  EXPECT_EQ(got.events[8].usage->inputTokens, 16);
  EXPECT_EQ(got.events[8].usage->turns, 2);
}

TEST(PiRunTest, Failures) {
  struct Case {
    std::string run;
    std::string want;  // empty: success
  };
  // A failure reported in the output fails the run with its own text, while a crash gives the exit
  // status and then the message. After a retry that recovers, the run must count as a success.
  const Case cases[] = {
      {"error", "Pi stopped: error"},
      {"aborted", "Request was aborted"},
      {"retry-failed", "429 rate limited"},
      {"retry-recovered", ""},
      {"crash", "pi exited: exit status 4: No API key for provider"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.run);
    fsx::TestDir home, tmp;
    base::ScopedEnv tmpdir("TMPDIR", tmp.Path());
    base::ScopedEnv run("FAKE_PI_RUN", c.run);
    Pi p = piIn(home);
    Collected got;
    auto st = p.Run(base::Background(), Spec{.prompt = "p", .workDir = home.Path()}, got.fn());
    if (c.want.empty()) {
      EXPECT_TRUE(st) << st.error().Text();
    } else {
      ASSERT_FALSE(st);
      EXPECT_EQ(st.error().Text(), c.want);
    }
    // The temporary folder must be gone after failed runs too, not just after good ones.
    EXPECT_TRUE(tmp.Names().empty());
  }

  // Both failures below share this collector, so the final check proves that neither sent an
  // event.
  fsx::TestDir home;
  Collected got;
  {
    // No temporary folder: nothing starts.
    base::ScopedEnv tmpdir("TMPDIR", home / "missing");
    Pi p = piIn(home);
    auto st = p.Run(base::Background(), Spec{.prompt = "p"}, got.fn());
    ASSERT_FALSE(st);
    // The prefix shows which step failed; the rest names a path that differs for each test.
    EXPECT_TRUE(st.error().Text().starts_with("pi extension folder: mkdirtemp "))
        << st.error().Text();
  }
  Pi missing = piIn(home, home / "none/pi");
  auto st = missing.Run(base::Background(), Spec{.prompt = "p"}, got.fn());
  ASSERT_FALSE(st);
  EXPECT_TRUE(st.error().Text().starts_with("pi not found at ")) << st.error().Text();
  EXPECT_TRUE(got.events.empty());
}

TEST(PiRunTest, CancelledRunReturnsTheContextError) {
  fsx::TestDir home, tmp;
  base::ScopedEnv tmpdir("TMPDIR", tmp.Path());
  auto [ctx, cancel] = base::WithCancel(base::Background());
  Pi p = piIn(home);
  // Replaces the real process, so no program starts. The line it sends would on its own fail the
  // run with "Pi stopped: error"; the cancel that follows must win over it. cancel() has to come
  // before c.Err(), or there would be no error to return.
  p.process = [&](const base::Context& c, const Command&, const LineFunc& onLine) {
    onLine(R"({"type":"message_end","message":{"role":"assistant","stopReason":"error"}})");
    cancel();
    return ProcessResult{.err = c.Err()};
  };
  Collected got;
  auto st = p.Run(ctx, Spec{.prompt = "p"}, got.fn());
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().Text(), "context canceled");
  EXPECT_TRUE(tmp.Names().empty());
}

}  // namespace
}  // namespace vantle::agent
