// SVG drawn by Claude Code, read from its stream of JSON lines while it draws.
#include <array>

#include "base/strings.h"
#include "json/parse.h"
#include "proc/command.h"
#include "proc/group.h"
#include "providers/agent_io.h"
#include "providers/agents.h"
#include "providers/answer.h"

namespace vantle::providers {
namespace {

// Compares letter case exactly, so callers pass text already in lower case along with lower-case
// words.
bool containsAny(std::string_view s, std::initializer_list<std::string_view> words) {
  for (std::string_view w : words) {
    if (s.find(w) != std::string_view::npos) return true;
  }
  return false;
}

// What the run's output lines say.
struct ClaudeOutput {
  std::string text;  // the text deltas, up to kMaxAgentText bytes
  bool isError = false;
  // The text of the "result" line; on a failed run it is the first choice for the reason.
  std::string result;
  // Must be set before the first line is handled, because it is followed without a check. The
  // function it points to may itself be empty.
  const OnText* onText = nullptr;

  // Handles one output line. Text deltas are nested one level down, inside "event", while the
  // outcome of the run is at the top level. A line that isn't a JSON object, or has a member of
  // the wrong type, is ignored whole.
  void line(std::string_view l) {
    base::Result<json::Value> ev = json::Parse(l);
    if (!ev || !ev->IsObject()) return;
    Fields f;
    const std::string type = f.Str(*ev, "type");
    const bool flag = f.Bool(*ev, "is_error");
    std::string res = f.Str(*ev, "result");
    const json::Value event = f.Obj(*ev, "event");
    const std::string eventType = f.Str(event, "type");
    const json::Value delta = f.Obj(event, "delta");
    const std::string deltaType = f.Str(delta, "type");
    const std::string deltaText = f.Str(delta, "text");
    if (f.Err()) return;
    if (type == "stream_event" && eventType == "content_block_delta" &&
        deltaType == "text_delta") {
      // Stays at zero or above, since no append goes past the limit; once the text is full, the
      // callback is no longer called.
      const size_t room = kMaxAgentText - text.size();
      if (room == 0) return;
      text.append(deltaText, 0, room);
      if (*onText) (*onText)(text);
    } else if (type == "result") {
      isError = flag;
      result = std::move(res);
    }
  }
};

}  // namespace

// Runs the program in a new temporary directory, follows its output to the end, and only then
// decides between a drawing and an error. Progress comes from the deltas, the drawing preferably
// from the final result.
base::Result<std::string> ClaudeSVG(const base::Context& ctx, const Clients& c,
                                    std::string_view prompt, const OnText& onText) {
  if (c.ClaudePath.empty()) return base::Fail("claude code is not installed");
  const TempDir dir = TRY_WRAP("claude svg", TempDir::Make("vantle-claude-svg-"));

  // The line handler needs the "stream-json" format. The partial messages bring the text deltas;
  // without them a final result could still give the drawing, but onText would have nothing to
  // show on the way.
  std::vector<std::string> args{"-p",
                                svgRequest(prompt),
                                "--output-format",
                                "stream-json",
                                "--verbose",
                                "--include-partial-messages",
                                "--tools",
                                "",
                                "--strict-mcp-config",
                                "--no-session-persistence"};
  if (!c.SVGModel.empty()) {
    args.push_back("--model");
    args.push_back(c.SVGModel);
  }
  std::unique_ptr<proc::Command> cmd =
      TRY_WRAP("claude svg", proc::Command::Make(ctx, c.ClaudePath, std::move(args)));
  cmd->SetDir(dir.Path());
  // Keeps the end of the error output, whose last line may explain a failure. The writer refers to
  // this object, so it has to outlive the run.
  Tail stderrTail(kMaxAgentStderr);
  cmd->SetStderr(proc::Output::Writer([&stderrTail](std::string_view s) { stderrTail.Write(s); }));
  std::shared_ptr<proc::PipeReader> out = TRY_WRAP("claude svg", cmd->StdoutPipe());
  proc::Stoppable(*cmd);
  if (base::Status st = cmd->Start(); !st) return base::Fail(base::Wrap("start claude", st.error()));

  // Lines are handled while the program runs, so sketches follow the drawing. After an
  // over-long line the rest is still read and dropped: a program writing into a full pipe would
  // otherwise stall until the deadline.
  ClaudeOutput output;
  output.onText = &onText;
  LineSplitter lines(kMaxAgentLine, [&output](std::string_view l) { output.line(l); });
  std::array<char, 64 * 1024> buf;
  for (;;) {
    base::Result<size_t> n = out->Read(buf);
    // A read error ends the loop just like the end of the output; the exit state and the collected
    // lines then decide the outcome.
    if (!n || *n == 0) break;
    lines.Feed(std::string_view(buf.data(), *n));
  }
  // Hands over a last line without a line feed. This must come before the result is looked at, as
  // that line may be the one holding it.
  lines.Finish();
  const base::Status waited = cmd->Wait();

  // Comes first, so that a cancelled or timed-out run is reported as that and not as a failure of
  // the program.
  if (ctx.Done()) return base::Fail(base::Wrap("claude svg", ctx.Err().error()));
  // Falls back to the collected deltas when no result text came.
  const std::string& finalText = output.result.empty() ? output.text : output.result;
  if (output.isError || !waited) {
    // The reason is taken from the first source that has one: the result, the last line of the
    // error output, then the exit error.
    std::string reason(base::TrimSpace(output.result));
    if (reason.empty()) reason = lastLine(stderrTail.Text());
    if (reason.empty() && !waited) reason = waited.error().Text();
    const std::string lower = base::ToLower(reason);
    // Tested before the sign-in words, so a reason with both counts as lack of credit. "Usage
    // limit reached" becomes "out of credit: claude code: Usage limit reached".
    if (containsAny(lower, {"usage limit", "limit reached", "credit balance"})) {
      return base::Fail(base::Errorw(ErrNoCredit, "{}: claude code: {}", ErrNoCredit, reason));
    }
    if (containsAny(lower, {"login", "log in", "not authenticated"})) {
      return base::Failf(
          "claude code is not signed in (run `claude` in a terminal and sign in): {}", reason);
    }
    return base::Failf("claude code drew no svg: {}", reason);
  }
  return extractSVG(finalText, "claude code");
}

}  // namespace vantle::providers
