/*
 * Exercises the engine facade over a temporary home folder: script runs and their log, the choice
 * of renderer, settings applied while running, the release of document locks, and the path
 * helpers. A test first changes the settings or files of its Home and then calls Start, because
 * the engine gets a copy of the settings and assembles its parts from it at that moment. Documents
 * are opened through the engine at paths under the same home, so each test has its own documents,
 * log, cache and lock folder. Results are checked both on the returned values and on what lands on
 * disk.
 */
#include "engine/engine.h"

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "doc/actor.h"
#include "doc/locks.h"
#include "engine/engine_testing.h"
#include "engine/run_log.h"
#include "fsx/dirs.h"
#include "fsx/path.h"

namespace vantle::engine {
namespace {

using testing::Home;
using testing::JSON;
using testing::Text;

// Splits at newlines and parses each line by itself, so the size of the answer is the number of
// records. The newline that ends the last record adds no empty entry.
std::vector<json::Value> logLines(const std::string& path) {
  std::vector<json::Value> lines;
  std::istringstream in(fsx::TestDir::Read(path));
  for (std::string line; std::getline(in, line);) lines.push_back(JSON(line));
  return lines;
}

// The mask drops the file type bits, so the answer compares directly with an octal mode such as
// 0600. When stat fails, the zeroed struct gives 0 and the failure is recorded with the path.
mode_t modeOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st.st_mode & 0777;
}

// One run succeeds and one throws; both must leave a line, in the order they ran.
TEST(EngineExecuteTest, EveryRequestAddsOneRunLogLineAlsoWhenItFails) {
  Home home;
  auto e = home.Start();
  auto d = e->Open(base::Background(), home.dir / "Log.vnt");
  ASSERT_TRUE(d) << d.error().Text();
  const auto ctx = doc::WithActor(base::Background(), "agent-1");

  execute::Request good{.input = "const id = Insert('document', {type: 'frame', name: 'A'});\n"
                                 "Print('made');"};
  const execute::RunResult ok = e->Execute(ctx, **d, good);
  ASSERT_TRUE(ok.success) << ok.error;
  const execute::RunResult bad = e->Execute(ctx, **d, {.input = "throw new Error('boom')"});
  ASSERT_FALSE(bad.success);

  // The log file is named by the document's ID, not by its path.
  const std::string path = sessionLogPath(home.cfg.Home, (*d)->ID());
  EXPECT_EQ(path, home.dir / ("sessions/" + (*d)->ID() + ".jsonl"));
  const auto lines = logLines(path);
  ASSERT_EQ(lines.size(), 2u);
  // Parsing back sorts the members; the ten are all there and nothing else.
  const std::vector<std::string> members = {"doc",   "editId",  "error", "files", "input",
                                            "logs",  "names",   "success", "ts",  "warnings"};
  for (const json::Value& line : lines) EXPECT_EQ(line.Keys(), members) << Text(line);

  EXPECT_EQ(lines[0].Get("doc").AsString(), (*d)->Path());
  EXPECT_EQ(lines[0].Get("input").AsString(), good.input);
  EXPECT_TRUE(lines[0].Get("success").AsBool());
  EXPECT_EQ(Text(lines[0].Get("logs")), R"(["made"])");
  EXPECT_EQ(lines[0].Get("error").AsString(), "");
  // Compared with the result's own JSON, so the expectation holds whatever ids the run made.
  EXPECT_EQ(Text(lines[0].Get("names")), Text(ok.ToJSON().Get("names")));
  EXPECT_TRUE(lines[0].Get("files").IsNull()) << "a list the result does not hold is null";

  EXPECT_FALSE(lines[1].Get("success").AsBool());
  EXPECT_EQ(lines[1].Get("error").AsString(), bad.error);
  EXPECT_NE(bad.error.find("boom"), std::string::npos) << bad.error;
  // The script threw before it printed anything, so its logs are null too and not an empty list.
  EXPECT_TRUE(lines[1].Get("logs").IsNull());
  // Local time with whole seconds and a zone: "2026-12-14T09:57:09+01:00" or "...Z".
  const std::string ts = lines[1].Get("ts").AsString();
  // Date, "T" and time take 19 characters; "Z" makes 20 and an offset such as "+01:00" makes 25.
  // Which one appears depends on the zone of the machine.
  EXPECT_TRUE(ts.size() == 20 || ts.size() == 25) << ts;

  // The log holds every script agents ran: owner-only.
  EXPECT_EQ(modeOf(home.dir / "sessions"), 0700u);
  EXPECT_EQ(modeOf(path), 0600u);
}

// A plain file takes the name of the log folder, so no log line can be written. The run must still
// report its own outcome, with no trace of the log failure in the error.
TEST(EngineExecuteTest, AnUnwritableLogFolderLeavesTheResultUnchanged) {
  Home home;
  fsx::TestDir::Write(home.dir / "sessions", "a file where the folder should be");
  auto e = home.Start();
  auto d = e->Open(base::Background(), home.dir / "NoLog.vnt");
  ASSERT_TRUE(d) << d.error().Text();
  const execute::RunResult res = e->Execute(base::Background(), **d, {.input = "Print(1 + 1)"});
  EXPECT_TRUE(res.success) << res.error;
  EXPECT_EQ(res.logs, std::vector<std::string>{"2"});
  EXPECT_EQ(res.error, "");
}

// The executor must share the missing renderer, and the overview must still answer instead of
// failing.
TEST(EngineRendererTest, NoneMeansNoRendererAndTheOverviewSaysUnavailable) {
  Home home;  // "renderer": "none"
  auto e = home.Start();
  EXPECT_EQ(e->Render(), nullptr);
  EXPECT_EQ(e->Exec().renderer(), nullptr);
  auto d = e->Open(base::Background(), home.dir / "R.vnt");
  ASSERT_TRUE(d) << d.error().Text();
  auto state = e->AppStateOn(base::Background(), **d, "");
  ASSERT_TRUE(state) << state.error().Text();
  EXPECT_EQ(Text(state->Get("renderer")), R"({"available":false,"error":"renderer unavailable"})");
}

// The test puts no program at the configured path and still expects Available to be true: the
// setting counts as it stands.
TEST(EngineRendererTest, AChromePathIsUsedAsItIsWithoutBackgroundResolution) {
  Home home;
  home.cfg.Renderer = "chrome";
  home.cfg.ChromePath = "/opt/browser/chrome";
  // A cached shell that a background resolution would pick instead.
  const std::string cached = home.dir /
      "cache/chrome-headless-shell/131.0.6778.85/chrome-headless-shell-linux64/chrome-headless-shell";
  ASSERT_TRUE(fsx::MkdirAll(fsx::Dir(cached), 0755));
  testing::WriteProgram(cached);
  auto e = home.Start();
  ASSERT_NE(e->Render(), nullptr);
  EXPECT_EQ(e->Exec().renderer(), e->Render());
  EXPECT_EQ(e->Render()->Path(), "/opt/browser/chrome");
  EXPECT_TRUE(e->Render()->Available());
}

TEST(EngineRendererTest, WithoutAPathTheHeadlessShellIsResolvedInTheBackground) {
  Home home;
  home.cfg.Renderer = "chrome";
  const std::string shell = home.dir /
      "cache/chrome-headless-shell/131.0.6778.85/chrome-headless-shell-linux64/chrome-headless-shell";
  ASSERT_TRUE(fsx::MkdirAll(fsx::Dir(shell), 0755));
  testing::WriteProgram(shell);
  // The cached shell has to be in place before Start, since the lookup may begin while the engine
  // is being built.
  auto e = home.Start();
  ASSERT_NE(e->Render(), nullptr);
  // The path stays empty until the background lookup has stored its result, so the test polls. The
  // deadline ends the loop after 20 seconds, and the path check below then fails instead of the
  // test hanging.
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (e->Render()->Path().empty() && std::chrono::steady_clock::now() < give_up) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(e->Render()->Path(), shell);
  EXPECT_TRUE(e->Render()->Available());
}

TEST(EngineSettingsTest, ApplySettingsSwapsProvidersAndUserNameButKeepsAgentPrograms) {
  Home home;
  const std::string codex = home.dir / "bin/codex";
  ASSERT_TRUE(fsx::MkdirAll(home.dir / "bin", 0755));
  testing::WriteProgram(codex);
  home.cfg.CodexPath = codex;
  home.cfg.UserName = "Ann";
  home.cfg.GeminiAPIKey = "g-key";
  home.cfg.ImageProvider = "gemini";
  auto e = home.Start();
  EXPECT_EQ(e->UserName(), "Ann");
  EXPECT_EQ(e->Generate()->Clients().CodexPath, codex);

  // Starts from the settings in use, so just the members assigned below differ.
  config::Config next = home.cfg;
  next.CodexPath = "";  // programs are not searched again
  next.UserName = "";
  next.GeminiAPIKey = "";
  next.OpenAIAPIKey = "o-key";
  next.ImageProvider = "openai";
  next.SVGProvider = "recraft";
  e->ApplySettings(next);

  EXPECT_EQ(e->UserName(), "") << "an empty name replaces the start name";
  // Taken once, so the checks below all look at the same selection.
  const auto sel = e->Generate()->Current();
  EXPECT_EQ(sel->imageProvider, "openai");
  EXPECT_EQ(sel->svgProvider, "recraft");
  EXPECT_EQ(sel->clients.OpenAIKey, "o-key");
  EXPECT_EQ(sel->clients.GeminiKey, "");
  EXPECT_EQ(sel->clients.CodexPath, codex);
  EXPECT_EQ(e->Cfg()->UserName, "Ann") << "the start settings are never replaced";

  auto d = e->Open(base::Background(), home.dir / "P.vnt");
  ASSERT_TRUE(d) << d.error().Text();
  auto state = e->AppStateOn(base::Background(), **d, "");
  ASSERT_TRUE(state) << state.error().Text();
  const json::Value providers = state->Get("providers");
  // The overview must follow the new clients: the gemini key was cleared, an openai key was added,
  // and codex counts through the program path kept from the start.
  EXPECT_FALSE(providers.Get("gemini").AsBool());
  EXPECT_TRUE(providers.Get("openai").AsBool());
  EXPECT_TRUE(providers.Get("codex").AsBool());
}

TEST(EngineCloseTest, AfterCloseAnotherProcessCanOpenTheDocument) {
  Home home;
  auto e = home.Start();
  auto d = e->Open(base::Background(), home.dir / "Shared.vnt");
  ASSERT_TRUE(d) << d.error().Text();
  // Copied out now, so nothing has to be asked of the document after Close.
  const std::string id = (*d)->ID();
  const std::string path = (*d)->Path();
  // The locks are flocks on open file descriptions: a second lock table stands for another
  // process exactly.
  doc::FileLocks other(fsx::Join({home.cfg.Home, "run", "locks"}));
  EXPECT_FALSE(other.Try(id, path)) << "held while the engine has it open";

  // The test still holds its pointer to the document here, so the lock must be released by Close
  // itself and not by the last reference going away.
  e->Close();
  e->Close();  // a second Close does nothing more
  EXPECT_TRUE(other.Try(id, path));
}

// The space in the project name must survive, as the name is not rewritten.
TEST(EngineFacadeTest, ManagedPathAndAssetFS) {
  Home home;
  auto e = home.Start();
  EXPECT_EQ(e->ManagedPath("My Project"), home.dir / "documents/My Project.vnt");
  auto d = e->Open(base::Background(), home.dir / "Assets.vnt");
  ASSERT_TRUE(d) << d.error().Text();
  auto fs = e->AssetFS(*d);
  // The asset folder carries the document's name without its extension. No such file was written:
  // the resolver maps addresses to paths and does not ask for the file to exist.
  EXPECT_EQ(fs("./Assets-assets/a.png").value(), home.dir / "Assets-assets/a.png");
  // An address that climbs out of the document's folder is refused, and the error quotes it as
  // given.
  auto escape = fs("../secret.png");
  ASSERT_FALSE(escape);
  EXPECT_EQ(escape.error().Text(), "invalid asset path \"../secret.png\"");
}

}  // namespace
}  // namespace vantle::engine
