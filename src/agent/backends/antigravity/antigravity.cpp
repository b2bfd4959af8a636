/*
 * Runs one turn of `agy` as a loop of program runs and answers the probe from its model list. A
 * run first prepares what the program will read: the workspace folder, the allow rule in the
 * settings file and the input text. Each attempt then feeds output lines to a parser, whose events
 * go on to the caller, and denied calls lead to another attempt in the same conversation. The
 * settings path links two steps, since the edit writes that file and the tool note names a folder
 * beside it.
 */
#include "agent/backends/antigravity/antigravity.h"

#include <fmt/format.h>
#include <openssl/sha.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>

#include "agent/backends/antigravity/antigravity_settings.h"
#include "agent/backends/cli/tool_server.h"
#include "agent/write_file_atomic.h"
#include "base/gofmt.h"
#include "base/strings.h"
#include "fsx/dirs.h"
#include "fsx/file.h"
#include "fsx/oserror.h"
#include "fsx/path.h"

namespace vantle::agent {

namespace {

constexpr std::string_view kNotSignedIn = "Not signed in. Run `agy` in a terminal and sign in.";
constexpr std::string_view kHeadless =
    "You run headless inside Vantle: nobody can approve tool calls, and a denied call ends your "
    "turn. ";
// The note from toolNote is put between this text and kContinue with no separator, so the space at
// the end here and the one at the start there are part of the message.
constexpr std::string_view kDenied =
    "Your last tool call was denied, because nobody can approve tool calls here. ";
constexpr std::string_view kContinue = " Continue the request from where you stopped.";
// Owner-only access, used for the workspace, image and settings folders.
constexpr mode_t kPrivateDir = 0700;

const ProgramInfo kProgram = {
    .program = "agy",
    .flags = {.model = "--model", .resume = "--conversation"},
};

// An unset variable and an empty one both give "", so callers need only one test.
std::string envOr(const char* name) {
  const char* v = std::getenv(name);
  return v != nullptr ? v : "";
}

// The user's cache folder: $XDG_CACHE_HOME, else ".cache" in the home folder.
base::Result<std::string> userCacheDir() {
  std::string dir = envOr("XDG_CACHE_HOME");
  if (dir.empty()) {
    const std::string home = envOr("HOME");
    if (home.empty()) return base::Fail("neither $XDG_CACHE_HOME nor $HOME are defined");
    return home + "/.cache";
  }
  if (!dir.starts_with('/')) return base::Fail("path in $XDG_CACHE_HOME is relative");
  return dir;
}

// The first 8 bytes of the SHA-256 of text as 16 lower-case hexadecimal digits.
std::string shortDigest(std::string_view text) {
  std::array<unsigned char, SHA256_DIGEST_LENGTH> sum{};
  SHA256(reinterpret_cast<const unsigned char*>(text.data()), text.size(), sum.data());
  std::string out;
  // Two digits per byte keep the length fixed: a byte of 10 becomes "0a", not "a".
  for (size_t i = 0; i < 8; ++i) out += fmt::format("{:02x}", sum[i]);
  return out;
}

std::string joined(const std::vector<std::string>& items, std::string_view sep) {
  std::string out;
  for (size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out += sep;
    out += items[i];
  }
  return out;
}

// A file that is already gone counts as success, so the call can be repeated.
base::Status removeIfThere(const std::string& path) {
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
    return base::Fail(fsx::PathError("remove", path, errno));
  }
  return base::Ok();
}

}  // namespace

bool signedOut(std::string_view text) {
  const std::string lower = base::ToLower(text);
  return lower.find("please sign in") != std::string::npos ||
         lower.find("not signed in") != std::string::npos;
}

std::vector<Model> parseAgyModels(const std::vector<std::string>& lines) {
  std::vector<Model> out;
  for (const std::string& raw : lines) {
    // A line "m1", tab, "Model One" gives the id "m1" and the name "Model One". Lines without a
    // tab, or with a space before it, are taken as other output and skipped.
    const base::CutResult parts = base::Cut(base::TrimSpace(raw), "\t");
    if (!parts.found || parts.before.empty() || parts.before.find(' ') != std::string_view::npos) {
      continue;
    }
    out.push_back(
        Model{.id = std::string(parts.before), .name = std::string(base::TrimSpace(parts.after))});
  }
  return out;
}

// Run calls this again for every attempt, because the conversation id in the spec changes between
// them.
std::vector<std::string> Antigravity::Args(const Spec& spec) {
  std::vector<std::string> args = {"--output-format", "stream-json"};
  appendRunFlags(args, spec, kProgram.flags);
  return args;
}

const ProgramInfo& Antigravity::program() const { return kProgram; }

void Antigravity::probeRest(const base::Context& ctx, const std::string& bin, BackendStatus& st) {
  std::vector<std::string> lines;
  const ProcessResult res =
      ask(ctx, bin, {"models"}, [&](std::string_view l) { lines.emplace_back(l); });
  // Tested before the error, so that a failing program that is merely signed out gives the sign-in
  // advice and not a listing failure.
  if (signedOut(joined(lines, "\n") + res.tail)) {
    st.detail = std::string(kNotSignedIn);
    return;
  }
  if (!res.err) {
    st.detail = "Could not list Antigravity models: " + res.err.error().Text();
    return;
  }
  st.models = parseAgyModels(lines);
  if (st.models.empty()) {
    st.detail = "agy lists no models for this account.";
    return;
  }
  // Reached only with at least one model; each earlier return leaves a reason in the detail
  // instead.
  st.available = true;
}

base::Result<std::string> Antigravity::workspace(const Spec& spec) const {
  const std::string config = mcpServersJSON(spec.mcp);
  std::string root = workspaces;
  if (root.empty()) {
    auto cache = userCacheDir();
    if (!cache) return base::Fail(base::Wrap("antigravity workspace", cache.error()));
    root = *cache + "/vantle/antigravity-workspaces";
  }
  // The same entry and document folder lead to the same workspace again, while a change in either
  // leads to another one.
  const std::string dir = root + "/" + shortDigest(config + spec.workDir);
  const std::string agents = dir + "/.agents";
  const std::string file = agents + "/mcp_config.json";
  base::Status st = fsx::MkdirAll(agents, kPrivateDir);
  // Without a tool server, a config file left in the folder is removed, so the program cannot pick
  // up an old entry.
  if (st) st = spec.mcp.command.empty() ? removeIfThere(file) : writeFileAtomic(file, config);
  if (!st) return base::Fail(base::Wrap("antigravity workspace", st.error()));
  return dir;
}

std::string Antigravity::settingsPath() const {
  if (!settings.empty()) return settings;
  constexpr std::string_view rel = ".gemini/antigravity-cli/settings.json";
  const std::string home = envOr("HOME");
  if (home.empty()) return std::string(rel);
  return home + "/" + std::string(rel);
}

base::Status Antigravity::allowVantleTools() {
  // Held from the read to the write: otherwise two runs could both start from the old text, and
  // the later write would undo the earlier one.
  std::lock_guard lock(settingsMu_);
  const std::string path = settingsPath();
  const base::Error manual(
      fmt::format("add {} to permissions.allow in {} so Antigravity can use Vantle's tools",
                  base::Quote(agyAllowRule), path));

  // A missing file is treated as an empty object, so the rule can still be added; any other read
  // error stops the run.
  std::string text = "{}";
  if (auto read = fsx::ReadFile(path)) {
    text = std::move(*read);
  } else if (!fsx::IsNotExist(read.error())) {
    return base::Fail(base::Wrap("read antigravity settings", read.error()));
  }
  // There are three outcomes: an error means the text could not be edited and the user gets the
  // manual advice, an empty value means nothing needs writing, and a text is the new content of
  // the file.
  auto updated = settingsWithRule(text, agyAllowRule);
  if (!updated) return base::Fail(manual);
  if (!*updated) return base::Ok();
  if (auto st = fsx::MkdirAll(fsx::Dir(path), kPrivateDir); !st) {
    return base::Fail(base::Wrap("antigravity settings", st.error()));
  }
  if (auto st = writeFileAtomic(path, **updated); !st) {
    return base::Fail(base::Wrap("write antigravity settings", st.error()));
  }
  return base::Ok();
}

// With settings in "/home/u/.gemini/antigravity-cli/settings.json", the schemas are looked for in
// "/home/u/.gemini/antigravity-cli/mcp/vantle".
std::string Antigravity::toolNote(const Spec& spec) const {
  if (spec.mcp.command.empty()) return "";
  return fmt::format(
      "Use only call_mcp_tool on the vantle server (tools: {}; the schema of each is in "
      "{}/<tool>.json) and view_file to read files. Never use run_command or write files: they "
      "are denied.",
      joined(mcpTools(spec), ", "), fsx::Join({fsx::Dir(settingsPath()), "mcp", "vantle"}));
}

base::Result<std::string> Antigravity::prompt(const Spec& spec,
                                              const std::string& workspace) const {
  std::string out;
  if (!spec.mcp.command.empty()) out += std::string(kHeadless) + toolNote(spec) + "\n\n";
  if (!spec.images.empty()) {
    const std::string images = workspace + "/images";
    if (auto st = fsx::MkdirAll(images, kPrivateDir); !st) {
      return base::Fail(base::Wrap("antigravity images", st.error()));
    }
    out += "The user attached these reference images; look at each with view_file:\n";
    for (size_t i = 0; i < spec.images.size(); ++i) {
      auto data = fsx::ReadFile(spec.images[i]);
      if (!data) return base::Fail(base::Wrap("antigravity image", data.error()));
      // The number keeps images of the same name apart: "a/x.png" and "b/x.png" become "1-x.png"
      // and "2-x.png".
      const std::string copy =
          images + "/" + std::to_string(i + 1) + "-" + fsx::Base(spec.images[i]);
      if (auto st = writeFileAtomic(copy, *data); !st) {
        return base::Fail(base::Wrap("antigravity image", st.error()));
      }
      out += "- " + copy + "\n";
    }
    out += "\n";
  }
  return out + spec.prompt;
}

base::Status Antigravity::Run(const base::Context& ctx, const Spec& spec, const EventFunc& emit) {
  auto bin = findProgram();
  if (!bin) return base::Fail(bin.error());
  auto dir = workspace(spec);
  if (!dir) return base::Fail(dir.error());
  // Must be done before the program starts, since a call that its settings do not allow is denied.
  if (!spec.mcp.command.empty()) TRY(allowVantleTools());
  auto first = prompt(spec, *dir);
  if (!first) return base::Fail(first.error());

  // Sums usage over the attempts, and each usage event carries the sum so far: 100 input tokens
  // and then 40 are reported as 100 and then 140.
  Usage total;
  std::string known;  // the conversation id of the last "init" line
  std::string input = std::move(*first);
  Spec attemptSpec = spec;
  for (int attempt = 0;; ++attempt) {
    // A new parser per attempt, so that denied calls, failure and usage of the previous one are
    // not counted again.
    agyParser parser(attempt);
    // agy gets none of the daemon's secrets: it signs in on its own.
    const ProcessResult res = process(
        ctx, agent::Command{.path = *bin, .args = Args(attemptSpec), .dir = *dir, .stdinText = input},
        [&](std::string_view line) {
          for (Event& e : parser.parse(line)) {
            if (e.type == kEventStarted) {
              // A resumed attempt that reports the same conversation is not announced a second
              // time. A different id is passed on and becomes the one to resume.
              if (e.threadID == known) continue;
              known = e.threadID;
            }
            emit(std::move(e));
          }
        });

    // Comes before the checks below, so tokens spent by a cancelled or failed attempt are reported
    // too.
    if (parser.usage) {
      total.inputTokens += parser.usage->inputTokens;
      total.cachedInputTokens += parser.usage->cachedInputTokens;
      total.outputTokens += parser.usage->outputTokens;
      total.turns += parser.usage->turns;
      emit(Event{.type = std::string(kEventUsage), .usage = total});
    }

    // The order matters: a cancelled run may also look like a program error, and a failure the
    // parser read from the output is preferred to the one from the process result.
    if (ctx.Done()) return ctx.Err();
    if (!parser.failure.empty()) return base::Fail(parser.failure);
    if (auto st = programError(res); !st) return st;
    if (parser.denied.empty()) return base::Ok();
    // With a limit of 2, attempts 0 and 1 may be followed by another and attempt 2 gives up.
    // Without a conversation id there is nothing to resume.
    if (attempt >= maxDeniedResumes || known.empty()) {
      return base::Failf(
          "Antigravity stopped: it needed approval for {}, which Vantle cannot give it",
          joined(parser.denied, ", "));
    }
    // Only the copy changes; the caller's spec keeps its own id. The new input holds just the
    // reminder, as the request is already part of the resumed conversation.
    attemptSpec.resumeID = known;
    input = std::string(kDenied) + toolNote(spec) + std::string(kContinue);
  }
}

}  // namespace vantle::agent
