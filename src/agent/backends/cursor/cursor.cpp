/*
 * Runs cursor-agent as a backend and turns its output lines into events. Run goes through fixed
 * steps, each using the result of the one before: find the program, prepare a workspace folder,
 * fit the prompt into an argument, start the process in that folder and feed its lines to one
 * parser. The folder has to come before the prompt, because a long prompt is saved in it. The
 * probe is a separate path that asks for the sign-in first and for the models only when signed in.
 */
#include "agent/backends/cursor/cursor.h"

#include <fmt/format.h>
#include <openssl/sha.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>

#include "agent/backends/cli/tool_server.h"
#include "agent/write_file_atomic.h"
#include "base/strings.h"
#include "fsx/dirs.h"
#include "fsx/oserror.h"

namespace vantle::agent {

namespace {

constexpr std::string_view kCheckMark = "\u2713";
constexpr std::string_view kNotSignedIn = "Not signed in. Run `cursor-agent login` in a terminal.";
constexpr std::string_view kCLIConfig =
    R"json({"permissions":{"allow":["Mcp(vantle:*)"],"deny":[]}})json";
// Applies to folders that get created. One that is already there may have other bits, so
// makeWorkspace checks the result with privateFolder.
constexpr mode_t kPrivateDir = 0700;

// Cursor gets none of the daemon's provider keys: it signs in on its own.
const ProgramInfo kProgram = {
    .program = "cursor-agent",
    .flags = {.model = "--model", .resume = "--resume", .image = "--image"},
};

// An empty TMPDIR counts as not set; otherwise the workspace root would become "/vantle-cursor",
// directly under the file system root.
std::string tempRoot() {
  const char* env = std::getenv("TMPDIR");
  return env != nullptr && *env != '\0' ? env : "/tmp";
}

// The first 8 bytes of the SHA-256 of text as 16 lower-case hexadecimal digits.
std::string shortDigest(std::string_view text) {
  std::array<unsigned char, SHA256_DIGEST_LENGTH> sum{};
  SHA256(reinterpret_cast<const unsigned char*>(text.data()), text.size(), sum.data());
  std::string out;
  // The width of 2 keeps leading zeros: the byte 10 gives "0a" and not "a", so the length is
  // always 16.
  for (size_t i = 0; i < 8; ++i) out += fmt::format("{:02x}", sum[i]);
  return out;
}

// Fails unless path is a folder itself (not a link to one) of this user that group and others
// cannot write.
base::Status privateFolder(const std::string& path) {
  struct stat st {};
  // lstat does not follow a link, so a link to a folder fails the S_ISDIR test; stat would report
  // the folder behind it.
  if (::lstat(path.c_str(), &st) != 0) return base::Fail(fsx::PathError("lstat", path, errno));
  if (!S_ISDIR(st.st_mode)) return base::Failf("{} is not a folder", path);
  if (st.st_uid != ::geteuid()) return base::Failf("{} belongs to another user", path);
  // 022 holds the write bits of group and others: 0755 passes, 0775 is refused. Read access is not
  // tested.
  if ((st.st_mode & 022) != 0) return base::Failf("{} may be written by group or others", path);
  return base::Ok();
}

base::Status makeWorkspace(const std::string& root, const std::string& dir) {
  TRY(fsx::MkdirAll(root, kPrivateDir));
  // The root is checked before anything is made below it, because users with write access to the
  // root could replace the folders inside.
  TRY(privateFolder(root));
  TRY(fsx::MkdirAll(dir + "/.cursor", kPrivateDir));
  TRY(privateFolder(dir));
  return base::Ok();
}

}  // namespace

// Drops sequences of ESC, "[", digits or semicolons, and "m": "\x1b[1;32mOK\x1b[0m" becomes "OK".
// A sequence with another final letter, or one cut off by the end of the text, is kept as it is.
std::string withoutColours(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    if (text[i] == '\x1b' && i + 1 < text.size() && text[i + 1] == '[') {
      size_t j = i + 2;
      while (j < text.size() && ((text[j] >= '0' && text[j] <= '9') || text[j] == ';')) ++j;
      if (j < text.size() && text[j] == 'm') {
        i = j + 1;
        continue;
      }
    }
    out += text[i++];
  }
  return out;
}

// Reads lines of the form "id - name (note)". "m1 - Model One (default)" gives the id m1 and the
// name "Model One", and sets defaultID to m1. If several notes contain "default", the last one
// wins.
cursorModels parseCursorModels(const std::vector<std::string>& lines) {
  cursorModels out;
  for (const std::string& raw : lines) {
    const std::string_view line = base::TrimSpace(raw);
    if (line.empty() || line == "Available models" || line.starts_with("Tip:") ||
        line.starts_with("No models")) {
      continue;
    }
    const base::CutResult parts = base::Cut(line, " - ");
    const std::string id(base::TrimSpace(parts.before));
    // An id has no blanks, so a line with one before the dash is taken for a sentence and skipped.
    if (id.find_first_of(" \t") != std::string::npos) continue;
    std::string_view name = parts.found ? parts.after : std::string_view();
    if (name.ends_with(")")) {
      if (const size_t open = name.rfind(" ("); open != std::string_view::npos) {
        if (name.substr(open).find("default") != std::string_view::npos) out.defaultID = id;
        // A closing note is cut off whether or not it speaks of a default: "Model (beta)" becomes
        // "Model".
        name = name.substr(0, open);
      }
    }
    name = base::TrimSpace(name);
    out.models.push_back(Model{.id = id, .name = name.empty() ? id : std::string(name)});
  }
  return out;
}

base::Result<std::string> Cursor::workspace(const Spec& spec) const {
  const std::string config = mcpServersJSON(spec.mcp);
  const std::string root = workspaces.empty() ? tempRoot() + "/vantle-cursor" : workspaces;
  // The folder name depends only on the tool server settings and the work folder, so runs that
  // agree in both share a folder, and a change in either gives another one.
  const std::string dir = root + "/" + shortDigest(config + spec.workDir);
  if (auto st = makeWorkspace(root, dir); !st) {
    return base::Fail(base::Wrap("cursor workspace", st.error()));
  }
  // Without a tool server there is nothing to configure, but the folder is still made and used as
  // the workspace.
  if (spec.mcp.command.empty()) return dir;
  for (const auto& [name, text] :
       {std::pair<std::string_view, std::string_view>{"mcp.json", config},
        {"cli.json", kCLIConfig}}) {
    if (auto st = writeFileAtomic(dir + "/.cursor/" + std::string(name), text); !st) {
      return base::Fail(base::Wrap("cursor workspace", st.error()));
    }
  }
  return dir;
}

// A prompt of up to maxPromptArg bytes, that size included, is passed as it is. A longer one is
// saved in the workspace, and the argument becomes a sentence that points to the file.
base::Result<std::string> promptArg(std::string_view workspace, std::string_view prompt) {
  if (prompt.size() <= maxPromptArg) return std::string(prompt);
  const std::string path = std::string(workspace) + "/.vantle-prompt.md";
  if (auto st = writeFileAtomic(path, prompt); !st) {
    return base::Fail(base::Wrap("save prompt", st.error()));
  }
  return "Your full instructions are in " + path + ". Read all of that file first, then follow it.";
}

std::vector<std::string> Cursor::Args(const Spec& spec, std::string_view workspace,
                                      std::string_view prompt) {
  std::vector<std::string> args = {"-p",          "--output-format",     "stream-json",
                                   "--trust",     "--sandbox",           "enabled",
                                   "--workspace", std::string(workspace)};
  if (!spec.mcp.command.empty()) args.emplace_back("--approve-mcps");
  appendRunFlags(args, spec, kProgram.flags);
  // "--" ends the options, so a prompt that begins with a dash is not read as a flag. Both have to
  // stay at the end.
  args.insert(args.end(), {"--", std::string(prompt)});
  return args;
}

const ProgramInfo& Cursor::program() const { return kProgram; }

void Cursor::probeRest(const base::Context& ctx, const std::string& bin, BackendStatus& st) {
  // Colour sequences go before any comparison: the sign-in words may be coloured.
  std::vector<std::string> lines;
  const LineFunc plain = [&](std::string_view l) { lines.push_back(withoutColours(l)); };
  ProcessResult res = ask(ctx, bin, {"status"}, plain);
  // err is a status that tests true on success, so this branch handles the failed call.
  if (!res.err) {
    st.detail = "Could not check the Cursor sign-in: " + res.err.error().Text();
    return;
  }
  std::string joined;
  for (size_t i = 0; i < lines.size(); ++i) joined += (i > 0 ? "\n" : "") + lines[i];
  // No output at all counts as not signed in. This also makes sure that lines.front() below has a
  // line to return.
  if (lines.empty() || joined.find("Not logged in") != std::string::npos) {
    st.detail = std::string(kNotSignedIn);
    return;
  }
  st.available = true;
  std::string_view first = base::TrimSpace(lines.front());
  if (first.starts_with(kCheckMark)) first.remove_prefix(kCheckMark.size());
  // first is a view into lines, so the detail is copied out before lines is cleared.
  st.detail = std::string(base::TrimSpace(first));

  // plain appends to the same vector; without this the sign-in lines would be parsed as models.
  lines.clear();
  res = ask(ctx, bin, {"models"}, plain);
  // When the model list cannot be read, the backend stays available and only models and
  // defaultModel are left as they were.
  if (res.err) {
    cursorModels models = parseCursorModels(lines);
    st.models = std::move(models.models);
    st.defaultModel = std::move(models.defaultID);
  }
}

base::Status Cursor::Run(const base::Context& ctx, const Spec& spec, const EventFunc& emit) {
  auto bin = findProgram();
  if (!bin) return base::Fail(bin.error());
  auto dir = workspace(spec);
  if (!dir) return base::Fail(dir.error());
  auto prompt = promptArg(*dir, spec.prompt);
  if (!prompt) return base::Fail(prompt.error());

  // One parser serves all lines of the run and keeps a failure it met until the process has ended.
  cursorParser parser;
  const ProcessResult res =
      process(ctx, agent::Command{.path = *bin, .args = Args(spec, *dir, *prompt), .dir = *dir},
              [&](std::string_view line) {
                for (Event& e : parser.parse(line)) emit(std::move(e));
              });

  // The order matters: a cancelled run may also leave a process error, and the caller should see
  // the cancellation. A failure found by the parser comes last and is reported when the program
  // itself ended without an error.
  if (ctx.Done()) return ctx.Err();
  if (auto st = programError(res); !st) return st;
  if (!parser.failure.empty()) return base::Fail(parser.failure);
  return base::Ok();
}

}  // namespace vantle::agent
