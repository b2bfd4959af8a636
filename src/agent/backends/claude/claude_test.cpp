/*
 * Checks the Claude backend from its parts up to whole runs. The first tests call the builders
 * directly: the command line, the answers to control requests and the first user message, often
 * compared as exact text. The run tests then point Claude::path at scripts that play the program,
 * so arguments, input lines, parsing and exit handling work together. Permits and Collected stand
 * in for the caller's callbacks and record what they receive; they have to outlive the run that
 * uses them. Probe is tested last, with a working, a failing and a missing program.
 */
#include "agent/backends/claude/claude.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "agent/errors.h"
#include "base/context.h"
#include "base/strings.h"
#include "fsx/testdir.h"
#include "json/parse.h"

namespace vantle::agent {
namespace {

const std::string kTestdata = VANTLE_TESTDATA_DIR;
const std::string kCliTestdata = VANTLE_CLI_TESTDATA_DIR;

bool has(const std::vector<std::string>& list, std::string_view item) {
  return std::find(list.begin(), list.end(), item) != list.end();
}

// Gives the argument following the first match of flag. A missing flag and a flag at the very end
// both give "", so a check against "" could not tell them apart.
std::string after(const std::vector<std::string>& list, std::string_view flag) {
  auto it = std::find(list.begin(), list.end(), flag);
  return it == list.end() || it + 1 == list.end() ? "" : *(it + 1);
}

TEST(ClaudeArgsTest, ToolServerAndFlags) {
  Spec plain;
  const std::vector<std::string> base = Claude::Args(plain);
  // The whole list is compared, order included. With stdio as the permission prompt tool and
  // stream-json as input format, permission requests and their answers travel over the program's
  // own output and input as JSON lines, which is what claudeAnswer writes.
  EXPECT_EQ(base, (std::vector<std::string>{"-p", "--output-format", "stream-json", "--verbose",
                                            "--input-format", "stream-json",
                                            "--permission-prompt-tool", "stdio",
                                            "--disallowedTools", "Agent"}));

  struct Case {
    std::string spawn;
    bool withSpawnTools;
  };
  // An empty VANTLE_SPAWN still goes into the server's environment but keeps spawn_agents out of
  // the allowed tools; "2" lets it in.
  for (const Case& c : {Case{"", false}, Case{"2", true}}) {
    Spec s;
    s.mcp = MCPServer{.command = "/bin/vantle-daemon", .args = {"mcp", "--require-daemon"},
                      .env = {{"VANTLE_AGENT", "abc"}, {"VANTLE_SPAWN", c.spawn}}};
    s.autoApprove = true;
    s.stream = [](const Snippet&) {};
    s.model = "claude-opus-5";
    s.resumeID = "sess-1";
    const std::vector<std::string> args = Claude::Args(s);
    // Compared as text, so the compact form and the member order count too.
    EXPECT_EQ(after(args, "--mcp-config"),
              R"({"mcpServers":{"vantle":{"type":"stdio","command":"/bin/vantle-daemon",)"
              R"("args":["mcp","--require-daemon"],"env":{"VANTLE_AGENT":"abc","VANTLE_SPAWN":")" +
                  c.spawn + R"("}}}})");
    EXPECT_TRUE(has(args, "--strict-mcp-config"));
    const std::string allowed = after(args, "--allowedTools");
    // The comma belongs to the check: it proves a whole list entry and not just the beginning of a
    // longer tool name.
    EXPECT_TRUE(allowed.starts_with("mcp__vantle__execute,")) << allowed;
    EXPECT_TRUE(allowed.ends_with(",WebSearch,WebFetch")) << allowed;
    EXPECT_EQ(allowed.find("mcp__vantle__spawn_agents") != std::string::npos, c.withSpawnTools);
    // None of the flags from here to --resume is in the plain list above; they appear with
    // autoApprove, stream, model and resumeID set. The ban on Agent stays in both cases.
    EXPECT_EQ(after(args, "--permission-mode"), "auto");
    EXPECT_TRUE(has(args, "--include-partial-messages"));
    EXPECT_EQ(after(args, "--model"), "claude-opus-5");
    EXPECT_EQ(after(args, "--resume"), "sess-1");
    EXPECT_EQ(after(args, "--disallowedTools"), "Agent");
  }

  Spec noLists;
  noLists.mcp = MCPServer{.command = "/bin/d"};
  // Empty args and env are written as null, not as an empty list and object.
  EXPECT_EQ(after(Claude::Args(noLists), "--mcp-config"),
            R"({"mcpServers":{"vantle":{"type":"stdio","command":"/bin/d","args":null,"env":null}}})");
}

// A permission callback that records what it was asked.
struct Permits {
  std::mutex mu;
  std::vector<PermissionRequest> asked;
  Decision answer = DecisionAllow;
  PermitFunc fn() {
    // The function holds a pointer to this object and reads answer at each call, so a test can
    // change the decision between calls without building a new Spec. The object must live as long
    // as the function is in use.
    return [this](const base::Context&, std::string_view, const PermissionRequest& r) {
      std::lock_guard lock(mu);
      asked.push_back(r);
      return answer;
    };
  }
};

controlRequest toolRequest(std::string tool, std::string input, std::string blocked = "") {
  // The ids are fixed because the expected answers below contain r1 and tu1 literally.
  return controlRequest{.id = "r1", .subtype = "can_use_tool", .tool = std::move(tool),
                        .input = std::move(input), .toolUseID = "tu1",
                        .blockedPath = std::move(blocked)};
}

TEST(ClaudeAnswerTest, PermissionsInsideAndOutsideTheWorkFolder) {
  fsx::TestDir root;
  const std::string work = root / "work";
  const std::string skill = root / "skill";
  std::filesystem::create_directories(work);
  std::filesystem::create_directories(skill);
  std::filesystem::create_directories(root / "outside");
  // A folder entry that lies inside the work folder by name but leads out of it.
  std::filesystem::create_symlink(root / "outside", work + "/link");
  const std::string file = skill + "/SKILL.md";

  struct Case {
    std::string name;
    controlRequest req;
    // Whether the permit callback has to be called. Permits allows by default, so the answer is
    // "allow" either way and the number of recorded requests tells the cases apart.
    bool asks;
  };
  // Paths are judged by where they lead, not by their text. For "link then dot-dot", plain text
  // folding turns work/link/../../work/x into work/x, which looks inside; following the link first
  // gives outside, then its parent, then the folder above the test folder, so the file lies
  // elsewhere and the user is asked. The edited file need not exist yet, nor its folder a. A
  // relative path is asked about, as is Bash, whose input is a command.
  const Case cases[] = {
      {"read in ReadDirs", toolRequest("Read", R"({"file_path":")" + file + R"("})"), false},
      {"write in ReadDirs", toolRequest("Write", R"({"file_path":")" + file + R"("})"), true},
      {"edit in work folder", toolRequest("Edit", R"({"file_path":")" + work + R"(/a/new.txt"})"),
       false},
      {"blocked path in work folder", toolRequest("Glob", "{}", work), false},
      {"dot-dot out", toolRequest("Write", R"({"file_path":")" + work + R"(/../x"})"), true},
      {"symbolic link out", toolRequest("Write", R"({"file_path":")" + work + R"(/link/x"})"),
       true},
      {"link then dot-dot",
       toolRequest("Write", R"({"file_path":")" + work + R"(/link/../../work/x"})"), true},
      {"relative path", toolRequest("Write", R"({"file_path":"work/x"})"), true},
      {"bash", toolRequest("Bash", R"({"command":"ls"})"), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Permits permits;
    // The empty entry before skill must not keep the search from reaching it, or the read case
    // would ask. ReadDirs cover reading alone: writing the same file asks.
    Spec spec{.workDir = work, .readDirs = {"", skill}, .permit = permits.fn()};
    const std::string out = claudeAnswer(base::Background(), spec, c.req);
    EXPECT_EQ(permits.asked.size(), c.asks ? 1u : 0u);
    EXPECT_NE(out.find(R"("behavior":"allow")"), std::string::npos) << out;
  }

  // Without a Permit callback a request that needs one is denied.
  Spec none{.workDir = work};
  EXPECT_EQ(claudeAnswer(base::Background(), none, toolRequest("Bash", R"({"command":"ls"})")),
            R"({"type":"control_response","response":{"subtype":"success","request_id":"r1",)"
            R"("response":{"behavior":"deny","message":"The user denied this tool call.",)"
            R"("toolUseID":"tu1"}}})"
            "\n");
  // The folder counts as inside itself. The second check guards against a bare prefix comparison,
  // by which /t/workx would lie within /t/work.
  EXPECT_TRUE(within(work, work));
  EXPECT_FALSE(within(work + "x", work));
}

TEST(ClaudeAnswerTest, DecisionsAndOtherSubtypes) {
  Permits permits;
  Spec spec{.workDir = "/nowhere", .permit = permits.fn()};
  permits.answer = DecisionAuto;
  // DecisionAuto gives two lines: first a control request of our own that switches the permission
  // mode, its id made from "vantle-auto-" and the request's id, then the usual allow. The allow
  // hands the tool's input back unchanged as updatedInput.
  EXPECT_EQ(claudeAnswer(base::Background(), spec, toolRequest("Bash", R"({"command":"ls"})")),
            R"({"type":"control_request","request_id":"vantle-auto-r1","request":{"subtype":"set_permission_mode","mode":"auto"}})"
            "\n"
            R"({"type":"control_response","response":{"subtype":"success","request_id":"r1",)"
            R"("response":{"behavior":"allow","updatedInput":{"command":"ls"},"toolUseID":"tu1"}}})"
            "\n");
  ASSERT_EQ(permits.asked.size(), 1u);
  EXPECT_EQ(permits.asked[0].tool, "Bash");
  // The callback gets the input decoded, although the control request holds it as text.
  EXPECT_EQ(permits.asked[0].input, json::Parse(R"({"command":"ls"})").value());

  permits.answer = DecisionAllow;
  // A request without input still gets an object as updatedInput, here an empty one.
  EXPECT_EQ(claudeAnswer(base::Background(), spec, toolRequest("Bash", "")),
            R"({"type":"control_response","response":{"subtype":"success","request_id":"r1",)"
            R"("response":{"behavior":"allow","updatedInput":{},"toolUseID":"tu1"}}})"
            "\n");

  // A subtype other than a tool permission is answered with an error under its own request id,
  // instead of being left without an answer.
  controlRequest other{.id = "r2", .subtype = "hook_callback"};
  EXPECT_EQ(claudeAnswer(base::Background(), spec, other),
            R"({"type":"control_response","response":{"subtype":"error","request_id":"r2",)"
            R"("error":"Vantle does not support hook_callback"}})"
            "\n");
}

TEST(ClaudeAnswerTest, Questions) {
  const std::string good =
      R"({"questions":[{"question":"Color?","header":"C","multiSelect":false,)"
      R"("options":[{"label":"Red","description":""},{"label":"Blue","description":""}]}]})";
  struct Case {
    std::string name;
    std::string input;
    AskFunc ask;
    std::string want;  // the "response" member
  };
  // The first case has no ask callback either, yet its message is about the question count: the
  // questions are checked before the callback is looked at. A missing callback and ErrSkipped lead
  // to the same message, while ErrNoUser has its own. Each refusal is a deny whose message tells
  // the model how to go on.
  const Case cases[] = {
      {"bad questions", R"({"questions":[]})", nullptr,
       R"({"behavior":"deny","message":"These questions could not be shown: ask 1 to 4 questions, not 0","toolUseID":"tu1"})"},
      {"no ask", good, nullptr,
       R"({"behavior":"deny","message":"The user skipped these questions; continue with your best judgment and say which assumptions you made.","toolUseID":"tu1"})"},
      {"no user", good,
       [](const base::Context&, std::string_view, const std::vector<Question>&)
           -> base::Result<std::map<std::string, std::string>> { return base::Fail(ErrNoUser); },
       R"({"behavior":"deny","message":"No user is available here; decide yourself and report your assumptions.","toolUseID":"tu1"})"},
      {"skipped", good,
       [](const base::Context&, std::string_view, const std::vector<Question>&)
           -> base::Result<std::map<std::string, std::string>> { return base::Fail(ErrSkipped); },
       R"({"behavior":"deny","message":"The user skipped these questions; continue with your best judgment and say which assumptions you made.","toolUseID":"tu1"})"},
      {"answered", good,
       [](const base::Context&, std::string_view id, const std::vector<Question>& qs)
           -> base::Result<std::map<std::string, std::string>> {
         // The callback receives the control request's id, not the tool-use id tu1.
         EXPECT_EQ(id, "r1");
         EXPECT_EQ(qs.size(), 1u);
         // Answers are keyed by the question's full text, not by its header "C".
         return std::map<std::string, std::string>{{"Color?", "Blue"}};
       },
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Spec spec{.ask = c.ask};
    const std::string out =
        claudeAnswer(base::Background(), spec, toolRequest("AskUserQuestion", c.input));
    auto v = json::Parse(out);
    ASSERT_TRUE(v) << out;
    // The outer "response" is the control envelope with subtype and request id; the inner one
    // holds the decision.
    const json::Value response = v->Get("response").Get("response");
    if (!c.want.empty()) {
      EXPECT_EQ(response, json::Parse(c.want).value());
    } else {
      EXPECT_EQ(response.Get("behavior").AsString(), "allow");
      // The answers are added to the tool's own input, so the questions remain beside them.
      EXPECT_EQ(response.Get("updatedInput").Get("answers").Get("Color?").AsString(), "Blue");
      EXPECT_EQ(response.Get("updatedInput").Get("questions").Size(), 1u);
      EXPECT_EQ(response.Get("toolUseID").AsString(), "tu1");
    }
  }
}

TEST(ClaudeMessageTest, FirstMessageWithImages) {
  // Without images the content is a plain string; with images it becomes a list of blocks, the
  // images first and the text last.
  EXPECT_EQ(claudeFirstMessage("hi \"you\"", {}).value(),
            R"({"type":"user","message":{"role":"user","content":"hi \"you\""}})"
            "\n");
  fsx::TestDir dir;
  fsx::TestDir::Write(dir / "a.PNG", "AB");
  // The two files test two ways to find the media type. The content "AB" is no image, so a.PNG is
  // typed by its extension, whatever its case; noext has no extension and is typed by the PNG
  // signature at its start.
  fsx::TestDir::Write(dir / "noext", "\x89PNG\r\n\x1a\n....");
  auto msg = claudeFirstMessage("look", {dir / "a.PNG", dir / "noext"});
  ASSERT_TRUE(msg);
  auto v = json::Parse(*msg).value();
  const json::Value content = v.Get("message").Get("content");
  ASSERT_EQ(content.Size(), 3u);
  EXPECT_EQ(content.At(0),
            json::Parse(R"({"type":"image","source":{"type":"base64","media_type":"image/png","data":"QUI="}})")
                .value());
  EXPECT_EQ(content.At(1).Get("source").Get("media_type").AsString(), "image/png");
  EXPECT_EQ(content.At(2), json::Parse(R"({"type":"text","text":"look"})").value());

  // One unreadable attachment fails the whole message; it is not sent without the image.
  auto missing = claudeFirstMessage("x", {dir / "gone.png"});
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().Text().starts_with("read attachment: ")) << missing.error().Text();
}

// Events of a run, collected from any thread.
struct Collected {
  std::mutex mu;
  std::vector<Event> events;
  EventFunc fn() {
    // Keeps a pointer to this object, as Permits does.
    return [this](Event e) {
      std::lock_guard lock(mu);
      events.push_back(std::move(e));
    };
  }
};

TEST(ClaudeRunTest, ConversationThroughTheProgram) {
  fsx::TestDir work;
  Claude c;
  c.path = kTestdata + "/claude_session.sh";
  Collected got;
  Spec spec{.prompt = "Draw a card", .workDir = work.Path()};
  auto st = c.Run(base::Background(), spec, got.fn());
  ASSERT_TRUE(st) << st.error().Text();
  EXPECT_EQ(fsx::TestDir::Read(work / "first.json"),
            R"({"type":"user","message":{"role":"user","content":"Draw a card"}})"
            "\n");
  std::vector<std::string> types;
  // Read without the lock: this relies on Run making its last callback before it returns.
  for (const Event& e : got.events) types.push_back(e.type);
  // The tool call appears twice, once when it starts and once with its result, which is why the
  // output is checked on the second one, index 3.
  EXPECT_EQ(types, (std::vector<std::string>{"started", "text", "tool", "tool", "usage"}));
  EXPECT_EQ(got.events[0].threadID, "sess-1");
  EXPECT_EQ(got.events[1].itemID, "m1:1");
  EXPECT_EQ(got.events[3].tool->output, "done");
  EXPECT_EQ(got.events[4].usage->inputTokens, 15);
}

TEST(ClaudeRunTest, PermissionAnswersReachTheProgram) {
  fsx::TestDir work;
  Claude c;
  c.path = kTestdata + "/claude_control.sh";
  Permits permits;
  permits.answer = DecisionAuto;
  Collected got;
  Spec spec{.prompt = "p", .workDir = work.Path(), .permit = permits.fn()};
  auto st = c.Run(base::Background(), spec, got.fn());
  ASSERT_TRUE(st) << st.error().Text();
  const std::string answers = fsx::TestDir::Read(work / "answers.jsonl");
  const auto lines = base::Split(base::TrimSpace(answers), "\n");
  // The trim removes the final line feed, which would otherwise add an empty third part. The two
  // lines are the mode switch and the allow, in the order claudeAnswer writes them.
  ASSERT_EQ(lines.size(), 2u) << answers;
  EXPECT_EQ(json::Parse(lines[0]).value().Get("request_id").AsString(), "vantle-auto-r1");
  EXPECT_EQ(json::Parse(lines[1]).value().Get("response").Get("response").Get("behavior").AsString(),
            "allow");
  // The permission request itself does not show up as an event.
  ASSERT_EQ(got.events.size(), 1u);
  EXPECT_EQ(got.events[0].text, "answered");
}

TEST(ClaudeRunTest, StreamedExecuteCall) {
  Claude c;
  c.path = kTestdata + "/claude_stream.sh";
  std::vector<Snippet> snippets;
  Collected got;
  Spec spec{.prompt = "p", .stream = [&](const Snippet& s) { snippets.push_back(s); }};
  ASSERT_TRUE(c.Run(base::Background(), spec, got.fn()));
  // Two snippets while the input grows, then the final one with written set, the same pattern as
  // in the parser's test.
  ASSERT_EQ(snippets.size(), 3u);
  EXPECT_EQ(snippets[0].input, "Ins");
  EXPECT_EQ(snippets[1].input, "Insert()");
  EXPECT_EQ(snippets[2].filePath, "/d.vnt");
  EXPECT_TRUE(snippets[2].written);
}

TEST(ClaudeRunTest, Failures) {
  struct Case {
    std::string script;
    std::string want;
    // How many events reach the callback before the failure. A run that stops with an error still
    // delivers what came earlier, so claude_stopped.sh gives one event and a failed Run.
    size_t events;
  };
  const Case cases[] = {
      {"claude_fail.sh", "claude_fail.sh exited: exit status 3: boom", 0},
      {"claude_stopped.sh", "Claude Code stopped: error_max_turns", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    Claude claude;
    claude.path = kTestdata + "/" + c.script;
    Collected got;
    auto st = claude.Run(base::Background(), Spec{.prompt = "p"}, got.fn());
    ASSERT_FALSE(st);
    EXPECT_EQ(st.error().Text(), c.want);
    EXPECT_EQ(got.events.size(), c.events);
  }

  // The program's file name heads the error; a program named claude reads as such.
  fsx::TestDir bin;
  // The copy keeps the script's permission bits, so it can be run under its new name.
  std::filesystem::copy_file(kTestdata + "/claude_fail.sh", bin / "claude");
  Claude named;
  named.path = bin / "claude";
  Collected got;
  auto st = named.Run(base::Background(), Spec{.prompt = "p"}, got.fn());
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().Text(), "claude exited: exit status 3: boom");

  Claude missing;
  missing.path = bin / "nothing";
  auto notFound = missing.Run(base::Background(), Spec{}, got.fn());
  ASSERT_FALSE(notFound);
  // Here the text says claude although the file is called nothing: the file name is used for a
  // program that ran and exited, not for one that was not found.
  EXPECT_TRUE(notFound.error().Text().starts_with("claude not found at ")) << notFound.error().Text();
}

TEST(ClaudeRunTest, CancelEndsTheRun) {
  Claude c;
  c.path = kCliTestdata + "/ignore_term.sh";
  auto [ctx, cancel] = base::WithCancel(base::Background());
  // Run blocks this thread until the program is gone, so the cancel has to come from another one.
  // The delay gives the program time to start.
  std::thread stopper([cancel] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    cancel();
  });
  Collected got;
  auto st = c.Run(ctx, Spec{.prompt = "p"}, got.fn());
  // The join comes before the assertions: a failed ASSERT returns from the test, and destroying a
  // thread that is still joinable ends the whole process.
  stopper.join();
  ASSERT_FALSE(st);
  // The cancellation has to be reported as such, not as the exit status of a program that was
  // stopped.
  EXPECT_TRUE(base::Is(st.error(), base::ErrCanceled));
}

TEST(ClaudeProbeTest, VersionAndModels) {
  Claude c;
  c.path = kTestdata + "/claude_version.sh";
  BackendStatus st = c.Probe(base::Background());
  EXPECT_TRUE(st.available);
  EXPECT_EQ(st.version, "2.1.0");
  // ASSERT, because front() and back() below are undefined on an empty list.
  ASSERT_EQ(st.models.size(), 12u);
  EXPECT_EQ(st.models.front().id, "claude-fable-5-1");
  EXPECT_EQ(st.models.back().id, "claude-haiku-4-5");
  EXPECT_EQ(st.defaultModel, "");

  c.path = kTestdata + "/claude_fail.sh";
  st = c.Probe(base::Background());
  EXPECT_FALSE(st.available);
  // Probe puts failures into the status instead of returning an error, and its text names claude
  // even though the file is claude_fail.sh, unlike the error of Run.
  EXPECT_EQ(st.detail, "claude --version failed");

  c.path = "/nonexistent/claude";
  st = c.Probe(base::Background());
  EXPECT_FALSE(st.available);
  // For a missing program the detail also carries the reason given by the file system.
  EXPECT_EQ(st.detail,
            "claude not found at /nonexistent/claude: stat /nonexistent/claude: no such file or "
            "directory");
}

}  // namespace
}  // namespace vantle::agent
