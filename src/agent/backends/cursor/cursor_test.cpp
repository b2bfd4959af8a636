/*
 * Exercises the backend from its parts up to whole runs: workspace folders and their files, the
 * prompt argument, the argument list, the model list, the probe and finally complete
 * conversations. The early tests call single functions and inspect files, modes and error texts.
 * The later ones start a test program in place of the real one and steer it with FAKE_CURSOR_*
 * environment variables. It leaves its folder, arguments and environment in files in the
 * workspace, which the run test reads back. Temporary folders keep the tests apart from each
 * other.
 */
#include "agent/backends/cursor/cursor.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "agent/backends/cli/tool_server.h"
#include "agent/write_file_atomic.h"
#include "base/context.h"
#include "base/scoped_env.h"
#include "base/strings.h"
#include "fsx/path.h"
#include "fsx/testdir.h"

namespace vantle::agent {
namespace {

// The build has to define both macros as paths. The first folder holds the test cursor-agent, the
// second the fail.sh used at the end of the probe test.
const std::string kTestdata = VANTLE_TESTDATA_DIR;
const std::string kCliTestdata = VANTLE_CLI_TESTDATA_DIR;

// Tests of the workspace alone leave the program path empty, and the probe test leaves the
// workspace root empty.
Cursor cursorAt(std::string path, std::string workspaces) {
  Cursor c;
  c.path = std::move(path);
  c.workspaces = std::move(workspaces);
  return c;
}

// Only the session varies, so two entries differ in exactly one environment value. The "<&>" in
// the other value is there to show how the JSON writer escapes it.
MCPServer entry(std::string session) {
  return MCPServer{.command = "/bin/vantle-daemon",
                   .args = {"mcp", "--require-daemon"},
                   .env = {{"VANTLE_AGENT", std::move(session)}, {"VANTLE_HOME", "/h<&>"}}};
}

// Trimming first keeps the final newline from adding an empty last line.
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  for (std::string_view l : base::Split(base::TrimSpace(text), "\n")) out.emplace_back(l);
  return out;
}

TEST(CursorWorkspaceTest, SharedBySameEntryAndFolder) {
  fsx::TestDir root;
  const Cursor c = cursorAt("", root / "ws");
  const Spec a{.workDir = "/docs/one", .mcp = entry("s1")};
  const std::string dir = c.workspace(a).value();
  EXPECT_EQ(fsx::Dir(dir), root / "ws");
  // The folder's name is 16 lower-case hexadecimal digits, so neither the document path nor the
  // session can be read from it.
  const std::string name = fsx::Base(dir);
  EXPECT_EQ(name.size(), 16u);
  EXPECT_EQ(name.find_first_not_of("0123456789abcdef"), std::string::npos) << name;

  // The same entry and folder lead back to the same workspace; the next two lines change one of
  // the two at a time, and each change must lead elsewhere.
  EXPECT_EQ(c.workspace(a).value(), dir);
  EXPECT_NE(c.workspace(Spec{.workDir = "/docs/two", .mcp = entry("s1")}).value(), dir);
  EXPECT_NE(c.workspace(Spec{.workDir = "/docs/one", .mcp = entry("s2")}).value(), dir);

  EXPECT_EQ(fsx::TestDir::Read(dir + "/.cursor/mcp.json"),
            R"({"mcpServers":{"vantle":{"args":["mcp","--require-daemon"],)"
            R"("command":"/bin/vantle-daemon","env":{"VANTLE_AGENT":"s1",)"
            R"("VANTLE_HOME":"/h\u003c\u0026\u003e"}}}})");
  EXPECT_EQ(fsx::TestDir::Read(dir + "/.cursor/cli.json"),
            R"json({"permissions":{"allow":["Mcp(vantle:*)"],"deny":[]}})json");
  // The entry's environment is written to this file, so only the owner may read it.
  EXPECT_EQ(fsx::TestDir::Mode(dir + "/.cursor/mcp.json"), 0600);
  EXPECT_EQ(fsx::TestDir::Mode(dir + "/.cursor"), 0700);
  EXPECT_EQ(fsx::TestDir::Mode(root / "ws"), 0700);

  // Empty arguments and an empty environment are written as null, not as [] and {}.
  EXPECT_EQ(mcpServersJSON(MCPServer{.command = "/d"}),
            R"({"mcpServers":{"vantle":{"args":null,"command":"/d","env":null}}})");
}

TEST(CursorWorkspaceTest, NoEntryWritesNoFiles) {
  fsx::TestDir root;
  const Cursor c = cursorAt("", root.Path());
  const std::string dir = c.workspace(Spec{.workDir = "/docs/one"}).value();
  // The folder is made even without a tool server; only the files in it are left out.
  EXPECT_TRUE(std::filesystem::is_directory(dir + "/.cursor"));
  EXPECT_TRUE(std::filesystem::is_empty(dir + "/.cursor"));
  // Files of an earlier run are left alone.
  fsx::TestDir::Write(dir + "/.cursor/mcp.json", "old");
  ASSERT_TRUE(c.workspace(Spec{.workDir = "/docs/one"}));
  EXPECT_EQ(fsx::TestDir::Read(dir + "/.cursor/mcp.json"), "old");
}

TEST(CursorWorkspaceTest, DefaultRootInTheTemporaryFolder) {
  fsx::TestDir tmp;
  // TMPDIR points the default root into the test's folder, so the machine's real temporary folder
  // is not touched.
  base::ScopedEnv tmpdir("TMPDIR", tmp.Path());
  const std::string dir = Cursor{}.workspace(Spec{.workDir = "/d", .mcp = entry("s")}).value();
  EXPECT_EQ(fsx::Dir(dir), tmp / "vantle-cursor");
}

TEST(CursorWorkspaceTest, RefusesFoldersOthersControl) {
  fsx::TestDir root;
  const std::string shared = root / "shared";
  // Creating a folder is subject to the process's umask, so the exact mode 0777 is set by the
  // chmod that follows.
  std::filesystem::create_directories(shared);
  ::chmod(shared.c_str(), 0777);
  std::filesystem::create_directories(root / "real");
  std::filesystem::create_symlink(root / "real", root / "link");
  fsx::TestDir::Write(root / "file", "x");

  struct Case {
    std::string name;
    std::string root;
    std::string want;
  };
  // The link leads to an ordinary folder of this user, so it is refused for being a link and not
  // for its target. The file fails earlier, when the folder is to be made, hence the mkdir
  // wording.
  const Case cases[] = {
      {"group or others may write", shared, shared + " may be written by group or others"},
      {"a link", root / "link", root / "link is not a folder"},
      {"a file", root / "file", "mkdir " + root / "file: not a directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Cursor cursor = cursorAt("", c.root);
    auto dir = cursor.workspace(Spec{.workDir = "/d", .mcp = entry("s")});
    ASSERT_FALSE(dir);
    EXPECT_EQ(dir.error().Text(), "cursor workspace: " + c.want);
  }
  // Nothing was created inside the shared folder.
  EXPECT_TRUE(std::filesystem::is_empty(shared));

  // A workspace folder that another user made first is refused too.
  if (::geteuid() != 0) GTEST_SKIP() << "giving a folder away needs root";
  // The skip above ends the test for ordinary users, so what follows runs only as root. The root
  // folder stays this user's; only the workspace inside it is given away.
  const Cursor cursor = cursorAt("", root / "mine");
  const Spec spec{.workDir = "/d", .mcp = entry("s")};
  const std::string dir = cursor.workspace(spec).value();
  ASSERT_EQ(::chown(dir.c_str(), 65534, 65534), 0);
  // The first call made the folder and the second finds it there; reuse must check the owner again
  // and not rely on the name alone.
  auto again = cursor.workspace(spec);
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().Text(), "cursor workspace: " + dir + " belongs to another user");
}

TEST(CursorPromptTest, LongPromptsGoToAFile) {
  fsx::TestDir ws;
  // Exactly 24576 bytes still go on the command line, and one byte more moves the prompt to the
  // file.
  const std::string limit(maxPromptArg, 'a');
  EXPECT_EQ(promptArg(ws.Path(), limit).value(), limit);
  EXPECT_FALSE(std::filesystem::exists(ws / ".vantle-prompt.md"));

  const std::string longer = limit + "b";
  // The argument now holds only a pointer to the file; the next check shows that the file has the
  // full prompt, not just the part beyond the limit.
  EXPECT_EQ(promptArg(ws.Path(), longer).value(),
            "Your full instructions are in " + ws / ".vantle-prompt.md" +
                ". Read all of that file first, then follow it.");
  EXPECT_EQ(fsx::TestDir::Read(ws / ".vantle-prompt.md"), longer);
  EXPECT_EQ(fsx::TestDir::Mode(ws / ".vantle-prompt.md"), 0600);

  // Writing into a folder that does not exist fails, and the error must reach the caller instead
  // of an argument naming a file that is not there.
  auto failed = promptArg(ws / "missing", longer);
  ASSERT_FALSE(failed);
  EXPECT_TRUE(failed.error().Text().starts_with("save prompt: ")) << failed.error().Text();
}

TEST(CursorPromptTest, WriteFileAtomicReplaces) {
  fsx::TestDir dir;
  fsx::TestDir::Write(dir / "f.json", "old");
  ::chmod((dir / "f.json").c_str(), 0644);
  ASSERT_TRUE(writeFileAtomic(dir / "f.json", "new"));
  EXPECT_EQ(fsx::TestDir::Read(dir / "f.json"), "new");
  // The old file had mode 0644, so 0600 shows that replacing it does not keep the old permissions.
  EXPECT_EQ(fsx::TestDir::Mode(dir / "f.json"), 0600);
  // A single entry in the folder means that no temporary file was left behind.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()),
                          std::filesystem::directory_iterator()),
            1);
}

TEST(CursorArgsTest, Words) {
  // An empty spec gives the fixed arguments only: no model, resume, image or tool-server approval.
  EXPECT_EQ(Cursor::Args(Spec{}, "/ws", "hi"),
            (std::vector<std::string>{"-p", "--output-format", "stream-json", "--trust",
                                      "--sandbox", "enabled", "--workspace", "/ws", "--", "hi"}));
  Spec full{.resumeID = "cs-1",
            .model = "sonnet-4",
            .images = {"/a.png", "/b.png"},
            .mcp = MCPServer{.command = "/d"}};
  // "--approve-mcps" appears because there is a tool server, and each image gets an "--image" of
  // its own. The "--" before the prompt keeps "-dash" from being read as an option.
  EXPECT_EQ(Cursor::Args(full, "/ws", "-dash"),
            (std::vector<std::string>{"-p", "--output-format", "stream-json", "--trust",
                                      "--sandbox", "enabled", "--workspace", "/ws",
                                      "--approve-mcps", "--model", "sonnet-4", "--resume", "cs-1",
                                      "--image", "/a.png", "--image", "/b.png", "--", "-dash"}));
}

TEST(CursorModelsTest, Lines) {
  struct Case {
    std::string name;
    std::string line;
    std::string id;  // empty: skipped
    std::string modelName;
    bool isDefault;
  };
  // A line splits at " - " into id and name, and only the last parentheses are taken off: "Opus
  // (max) (current)" keeps "(max)". Blanks in an id rule out headings and tips. When only a note
  // follows the dash, the id serves as the name.
  const Case cases[] = {
      {"default", "sonnet-4 - Claude 4 Sonnet (default)", "sonnet-4", "Claude 4 Sonnet", true},
      {"current and default", "gpt-5 - GPT-5 (current, default)", "gpt-5", "GPT-5", true},
      {"no parentheses", "auto - Auto", "auto", "Auto", false},
      {"other parentheses", "opus - Opus (max) (current)", "opus", "Opus (max)", false},
      {"id only", "  grok  ", "grok", "grok", false},
      {"dash without a name", "x - ", "", "", false},
      {"no name before the note", "x -  (default)", "x", "x", true},
      {"space in id", "not an id - Broken", "", "", false},
      {"tab in id", "a\tb - Tab", "", "", false},
      {"header", "Available models", "", "", false},
      {"tip", "Tip: use --model", "", "", false},
      {"none", "No models available", "", "", false},
      {"blank", "   ", "", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const cursorModels got = parseCursorModels({c.line});
    if (c.id.empty()) {
      EXPECT_TRUE(got.models.empty());
      continue;
    }
    ASSERT_EQ(got.models.size(), 1u);
    EXPECT_EQ(got.models[0].id, c.id);
    EXPECT_EQ(got.models[0].name, c.modelName);
    // "current" alone does not make a default, as the "opus" row shows.
    EXPECT_EQ(got.defaultID, c.isDefault ? c.id : "");
  }
  // A later default line replaces an earlier one; the order of the lines is kept.
  const cursorModels two = parseCursorModels({"a - A (default)", "b - B", "c - C (default)"});
  ASSERT_EQ(two.models.size(), 3u);
  EXPECT_EQ(two.models[1].id, "b");
  EXPECT_EQ(two.defaultID, "c");

  // Only sequences ending in "m" are removed, with or without digits; the one ending in "J" and
  // the lone escape at the end stay.
  EXPECT_EQ(withoutColours("\x1b[1;32mok\x1b[0m \x1b[m!\x1b[2J\x1b"), "ok !\x1b[2J\x1b");
}

TEST(CursorProbeTest, ThroughTheProgram) {
  Cursor c = cursorAt(kTestdata + "/cursor-agent", "");
  BackendStatus st = c.Probe(base::Background());
  EXPECT_TRUE(st.available);
  EXPECT_EQ(st.id, "cursor");
  EXPECT_EQ(st.name, "Cursor");
  EXPECT_EQ(st.version, "2025.11.25-abc123");
  EXPECT_EQ(st.detail, "Logged in as dev@example.com");
  std::vector<std::string> ids;
  for (const Model& m : st.models) ids.push_back(m.id);
  // The models keep the order in which the program lists them, and the default is reported apart
  // from that order.
  EXPECT_EQ(ids, (std::vector<std::string>{"auto", "sonnet-4", "gpt-5"}));
  EXPECT_EQ(st.models[1].name, "Claude 4 Sonnet");
  EXPECT_EQ(st.defaultModel, "sonnet-4");

  {
    // A failing model list must not make the backend unavailable; it only leaves the list and the
    // default empty.
    base::ScopedEnv models("FAKE_CURSOR_MODELS", "fail");
    st = c.Probe(base::Background());
    EXPECT_TRUE(st.available);
    EXPECT_TRUE(st.models.empty());
    EXPECT_EQ(st.defaultModel, "");
  }
  {
    base::ScopedEnv out("FAKE_CURSOR_LOGIN", "out");
    st = c.Probe(base::Background());
    EXPECT_FALSE(st.available);
    EXPECT_EQ(st.detail, "Not signed in. Run `cursor-agent login` in a terminal.");
  }

  // No status output at all also means signed out.
  fsx::TestDir bin;
  // The script prints a version for --version and otherwise exits with 0 in silence, so the exit
  // status alone cannot count as being signed in.
  fsx::TestDir::Write(bin / "cursor-agent",
                      "#!/bin/sh\n[ \"$1\" = --version ] && echo 1.0\nexit 0\n");
  ::chmod((bin / "cursor-agent").c_str(), 0755);
  c.path = bin / "cursor-agent";
  st = c.Probe(base::Background());
  EXPECT_FALSE(st.available);
  EXPECT_EQ(st.version, "1.0");
  EXPECT_EQ(st.detail, "Not signed in. Run `cursor-agent login` in a terminal.");

  // Here the version call itself fails, and the detail names that call instead of the sign-in
  // state.
  c.path = kCliTestdata + "/fail.sh";
  st = c.Probe(base::Background());
  EXPECT_FALSE(st.available);
  EXPECT_EQ(st.detail, "cursor-agent --version failed");
}

struct Collected {
  std::vector<Event> events;
  EventFunc fn() {
    // The function holds a pointer to this object, so the object has to stay in place until the
    // run is over.
    return [this](Event e) { events.push_back(std::move(e)); };
  }
};

TEST(CursorRunTest, ConversationInTheWorkspace) {
  fsx::TestDir root;
  // Both variables are set in the test's own process, so their absence from the program's
  // environment below shows that they were taken out.
  base::ScopedEnv openai("OPENAI_API_KEY", "sk-open");
  base::ScopedEnv token("VANTLE_TOKEN", "tok-secret");
  Cursor c = cursorAt(kTestdata + "/cursor-agent", root.Path());
  Collected got;
  const Spec spec{.prompt = "Draw", .workDir = "/docs/one", .mcp = entry("s1")};
  auto st = c.Run(base::Background(), spec, got.fn());
  ASSERT_TRUE(st) << st.error().Text();

  // Asking for the workspace again gives the folder the run used, because the entry and the
  // document folder are the same.
  const std::string dir = c.workspace(spec).value();
  EXPECT_EQ(base::TrimSpace(fsx::TestDir::Read(dir + "/pwd.txt")), dir);
  // The program writes one argument per line, so this comparison works only while no argument
  // contains a newline.
  EXPECT_EQ(lines(fsx::TestDir::Read(dir + "/args.txt")), Cursor::Args(spec, dir, "Draw"));
  const std::string env = fsx::TestDir::Read(dir + "/env.txt");
  EXPECT_EQ(env.find("OPENAI_API_KEY="), std::string::npos);
  EXPECT_EQ(env.find("VANTLE_TOKEN="), std::string::npos);

  std::vector<std::string> types;
  for (const Event& e : got.events) types.push_back(e.type);
  // The two tool events are the start and the completion of a call, as the "running" status and
  // the later output show.
  EXPECT_EQ(types,
            (std::vector<std::string>{"started", "thinking", "text", "tool", "tool", "usage"}));
  EXPECT_EQ(got.events[1].text, "Looking");
  EXPECT_EQ(got.events[2].itemID, "cursor-2");
  EXPECT_EQ(got.events[3].tool->status, "running");
  EXPECT_EQ(got.events[4].tool->output, "a.txt\nwarn");
  // The same sum as in the parser's test, this time through a real process.
  EXPECT_EQ(got.events[5].usage->inputTokens, 15);
}

TEST(CursorRunTest, Failures) {
  struct Case {
    std::string run;
    std::string want;
    size_t events;
  };
  // The first row's failure comes from the result line, after one event was emitted; the second
  // row's comes from the exit status and the program's error text.
  const Case cases[] = {
      {"stopped", "Cursor stopped: error_max_turns", 1},
      // The program's own failure wins over the error result it printed before.
      {"crash", "cursor-agent exited: exit status 3: auth expired", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.run);
    fsx::TestDir root;
    base::ScopedEnv run("FAKE_CURSOR_RUN", c.run);
    Cursor cursor = cursorAt(kTestdata + "/cursor-agent", root.Path());
    Collected got;
    auto st = cursor.Run(base::Background(), Spec{.prompt = "p"}, got.fn());
    ASSERT_FALSE(st);
    EXPECT_EQ(st.error().Text(), c.want);
    EXPECT_EQ(got.events.size(), c.events);
  }

  // A workspace that cannot be made stops the run before the program starts.
  fsx::TestDir root;
  fsx::TestDir::Write(root / "file", "x");
  // The workspace root is a regular file, so no folder can be made in it.
  Cursor blocked = cursorAt(kTestdata + "/cursor-agent", root / "file");
  Collected got;
  auto st = blocked.Run(base::Background(), Spec{.prompt = "p"}, got.fn());
  ASSERT_FALSE(st);
  EXPECT_TRUE(st.error().Text().starts_with("cursor workspace: ")) << st.error().Text();

  Cursor missing = cursorAt("/nonexistent/cursor-agent", root.Path());
  st = missing.Run(base::Background(), Spec{}, got.fn());
  ASSERT_FALSE(st);
  EXPECT_TRUE(st.error().Text().starts_with("cursor-agent not found at ")) << st.error().Text();
  // Both runs share this collector, so its being empty shows that neither the blocked nor the
  // missing program emitted an event.
  EXPECT_TRUE(got.events.empty());
}

}  // namespace
}  // namespace vantle::agent
