// Raster images made by Codex's built-in image tool, found where Codex saved them.
#include <re2/re2.h>
#include <stdlib.h>
#include <sys/stat.h>

#include "base/strings.h"
#include "fsx/dirs.h"
#include "fsx/file.h"
#include "json/parse.h"
#include "proc/command.h"
#include "proc/group.h"
#include "providers/agent_io.h"
#include "providers/agents.h"
#include "providers/answer.h"
#include "providers/media.h"

namespace vantle::providers {
namespace {

// Goes ahead of the prompt in the command's last argument. The reply should be only a path because
// codexImageFile may have to search it.
constexpr std::string_view kCodexInstructions =
    "Use your built-in image_gen tool exactly once to make this image, then reply with only the "
    "path of the saved file. Do not read or write files, run commands or load skills.";

bool mentionsAny(std::string_view s, std::initializer_list<std::string_view> words) {
  for (std::string_view w : words) {
    if (s.find(w) != std::string_view::npos) return true;
  }
  return false;
}

// A thread id that names one folder: no "/", not "." or "..".
bool plainName(std::string_view id) {
  return !id.empty() && id != "." && id != ".." && id.find('/') == std::string_view::npos &&
         id.find('\0') == std::string_view::npos;
}

std::string realPath(const std::string& p) {
  char* r = ::realpath(p.c_str(), nullptr);
  if (r == nullptr) return "";
  std::string out(r);
  ::free(r);
  return out;
}

// Compares text only, so both paths must already be resolved. The slash after the root keeps
// "/a/bc/x.png" from counting as inside "/a/b"; the root itself does not count either.
bool inside(const std::string& path, const std::string& root) {
  if (root == "/") return path.size() > 1 && path[0] == '/';
  return path.size() > root.size() && path.compare(0, root.size(), root) == 0 &&
         path[root.size()] == '/';
}

// The resolved path of a regular file inside one of the roots, itself named as an image, or "".
std::string allowedFile(const std::string& path, const std::vector<std::string>& roots) {
  // Links are resolved first, so the name, the file type and the root are checked on the target,
  // and a link that leads out of the roots gives "".
  const std::string resolved = realPath(path);
  if (resolved.empty()) return "";
  // imagePath describes absolute paths, so the last component is matched with its slash, as in
  // "/img_1.png". A resolved path is absolute, so rfind finds one.
  if (!RE2::FullMatch(resolved.substr(resolved.rfind('/')), imagePath())) return "";
  struct stat st {};
  if (::stat(resolved.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return "";
  for (const std::string& root : roots) {
    if (inside(resolved, root)) return resolved;
  }
  return "";
}

bool newer(const struct timespec& a, const struct timespec& b) {
  return a.tv_sec != b.tv_sec ? a.tv_sec > b.tv_sec : a.tv_nsec > b.tv_nsec;
}

// What the run's output lines say.
struct CodexOutput {
  std::string thread;
  std::string reply;
  std::string failure;

  // Takes one output line; text that is not a JSON object is ignored. Later events replace earlier
  // ones, so the last agent message and the last failure text remain.
  void line(std::string_view l) {
    base::Result<json::Value> ev = json::Parse(l);
    if (!ev || !ev->IsObject()) return;
    Fields f;
    const std::string type = f.Str(*ev, "type");
    std::string threadId = f.Str(*ev, "thread_id");
    const std::string message = f.Str(*ev, "message");
    const std::string errorMessage = f.Str(f.Obj(*ev, "error"), "message");
    const json::Value item = f.Obj(*ev, "item");
    const std::string itemType = f.Str(item, "type");
    std::string itemText = f.Str(item, "text");
    // The fields are read before anything is stored, so a line for which Fields reports an error
    // changes nothing.
    if (f.Err()) return;
    if (type == "thread.started") {
      thread = std::move(threadId);
    } else if (type == "item.completed" && itemType == "agent_message") {
      reply = std::move(itemText);
    } else if (type == "error" || type == "turn.failed") {
      if (!errorMessage.empty()) {
        failure = errorMessage;
      } else if (!message.empty()) {
        failure = message;
      }
    }
  }
};

}  // namespace

// The configured folder goes first, then CODEX_HOME, then ".codex" under HOME. An empty variable
// counts as unset, and "" means that no folder is known.
std::string codexHome(const Clients& c) {
  if (!c.CodexHome.empty()) return c.CodexHome;
  if (const char* env = ::getenv("CODEX_HOME"); env != nullptr && *env != '\0') return env;
  if (const char* home = ::getenv("HOME"); home != nullptr && *home != '\0') {
    return std::string(home) + "/.codex";
  }
  return "";
}

// Looks in the thread's folder first and takes its newest image; only when that yields nothing
// does it try the paths in the reply. Either way allowedFile has the last word, so a result lies
// under the images folder or runDir.
std::string codexImageFile(const Clients& c, std::string_view threadId, std::string_view reply,
                           std::string_view runDir) {
  const std::string home = codexHome(c);
  const std::string images = home.empty() ? "" : home + "/generated_images";
  std::vector<std::string> roots;
  if (!images.empty()) {
    if (std::string r = realPath(images); !r.empty()) roots.push_back(std::move(r));
  }
  if (!runDir.empty()) {
    if (std::string r = realPath(std::string(runDir)); !r.empty()) roots.push_back(std::move(r));
  }
  if (roots.empty()) return "";

  // The id comes from the command's output and becomes part of a path; an id such as ".." would
  // name a folder outside images.
  if (!images.empty() && plainName(threadId)) {
    const std::string dir = images + "/" + std::string(threadId);
    std::string best;
    struct timespec bestTime {};
    // Names come sorted, so of equal times the first in name order stays.
    for (const std::string& name : fsx::ReadDirNames(dir).value_or(std::vector<std::string>{})) {
      const std::string full = dir + "/" + name;
      struct stat st {};
      // lstat describes the entry itself: for a symbolic link the time compared is the link's own,
      // while allowedFile checks its target.
      if (::lstat(full.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) continue;
      if (!RE2::FullMatch("/" + name, imagePath())) continue;
      const std::string file = allowedFile(full, roots);
      if (file.empty()) continue;
      if (best.empty() || newer(st.st_mtim, bestTime)) {
        best = file;
        bestTime = st.st_mtim;
      }
    }
    if (!best.empty()) return best;
  }

  const re2::StringPiece text(reply.data(), reply.size());
  re2::StringPiece match;
  size_t pos = 0;
  // A rejected path does not end the search. With "/tmp/a.png or /work/b.png" and /work as the
  // only root, the first match is refused, pos becomes 10, and the next match is "/work/b.png".
  while (pos < text.size() &&
         imagePath().Match(text, pos, text.size(), RE2::UNANCHORED, &match, 1)) {
    const std::string file = allowedFile(std::string(match.data(), match.size()), roots);
    if (!file.empty()) return file;
    pos = static_cast<size_t>(match.data() - text.data()) + match.size();
  }
  return "";
}

base::Result<ImageResult> CodexImage(const base::Context& ctx, const Clients& c,
                                     std::string_view prompt, std::string_view aspect) {
  if (c.CodexPath.empty()) return base::Fail("codex is not installed");
  const TempDir dir = TRY_WRAP("codex image", TempDir::Make("vantle-codex-image-"));

  std::string text(kCodexInstructions);
  text += "\n\nImage: ";
  text += prompt;
  if (!aspect.empty()) {
    text += " Aspect ratio ";
    text += aspect;
    text += ".";
  }
  // The --json flag makes the run print its events one per line, the form CodexOutput reads. No
  // approval is asked for, so the run cannot wait on an answer.
  std::vector<std::string> args{"exec",
                                "--json",
                                "--skip-git-repo-check",
                                "-s",
                                "read-only",
                                "-C",
                                dir.Path(),
                                "-c",
                                "approval_policy=\"never\"",
                                "-c",
                                "model_reasoning_effort=\"low\"",
                                std::move(text)};
  std::unique_ptr<proc::Command> cmd =
      TRY_WRAP("codex image", proc::Command::Make(ctx, c.CodexPath, std::move(args)));
  cmd->SetDir(dir.Path());
  // Codex has to save under the same folder that codexHome names, or the search would look in the
  // wrong place.
  if (!c.CodexHome.empty()) cmd->Environment().Set("CODEX_HOME", c.CodexHome);
  Capped stdoutText(kMaxAgentText);
  Tail stderrTail(kMaxAgentStderr);
  cmd->SetStdout(proc::Output::Writer([&stdoutText](std::string_view s) { stdoutText.Write(s); }));
  cmd->SetStderr(proc::Output::Writer([&stderrTail](std::string_view s) { stderrTail.Write(s); }));
  proc::Stoppable(*cmd);
  // The status is not checked here: a saved image counts even when the run ends badly, and ran
  // serves only as the last source of a reason.
  const base::Status ran = cmd->Run();

  CodexOutput output;
  LineSplitter lines(kMaxAgentLine, [&output](std::string_view l) { output.line(l); });
  lines.Feed(stdoutText.Text());
  lines.Finish();

  if (const std::string path = codexImageFile(c, output.thread, output.reply, dir.Path());
      !path.empty()) {
    std::string bytes = TRY_WRAP("codex image", fsx::ReadFileLimited(path, kMaxAnswer));
    // For example "/x/img.jpeg" gives "jpeg" and then "jpg", so both spellings leave under one
    // name.
    std::string ext = base::AsciiToLower(path.substr(path.rfind('.') + 1));
    if (ext == "jpeg") ext = "jpg";
    std::string mime = mimeForExt(ext);
    return ImageResult{.Bytes = std::move(bytes),
                       .Ext = std::move(ext),
                       .MimeType = std::move(mime),
                       .SourceURL = path};
  }
  // Checked before the reasons, so that an ended job reports the context's error and not whatever
  // the stopped command wrote last.
  if (ctx.Done()) return base::Fail(base::Wrap("codex image", ctx.Err().error()));

  std::string reason = output.failure;
  if (reason.empty()) reason = lastLine(stderrTail.Text());
  if (reason.empty()) reason = lastLine(output.reply);
  if (reason.empty() && !ran) reason = ran.error().Text();
  const std::string lower = base::ToLower(reason);
  if (mentionsAny(lower, {"usage limit", "quota"})) {
    return base::Fail(base::Errorw(ErrNoCredit, "{}: codex image_gen: {}", ErrNoCredit, reason));
  }
  if (mentionsAny(lower, {"login", "logged in", "unauthorized"})) {
    return base::Failf("codex is not signed in (run `codex login` in a terminal): {}", reason);
  }
  return base::Failf("codex made no image: {}", reason.empty() ? "no reason given" : reason);
}

}  // namespace vantle::providers
