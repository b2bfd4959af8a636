/*
 * Runs Pi as a child process for one prompt and reports which models it offers. A run finds the
 * program, writes a one-run extension module into a new temporary folder, starts Pi with that
 * module and the prompt, and feeds each output line through one parser whose events go straight to
 * the caller. The probe uses the same program to list models, then marks those declared in the
 * user's own files and picks the default. The parser outlives the process, because the failure it
 * remembers helps decide what the run returns.
 */
#include "agent/backends/pi/pi.h"

#include <array>
#include <cerrno>
#include <cstdlib>

#include "agent/backends/cli/tool_server.h"
#include "agent/backends/pi/pi_extension.h"
#include "agent/backends/piproviders/pi_provider_files.h"
#include "agent/json_decode.h"
#include "agent/write_file_atomic.h"
#include "base/strings.h"
#include "fsx/file.h"
#include "fsx/oserror.h"
#include "fsx/path.h"
#include "fsx/remove_tree.h"
#include "json/parse.h"

namespace vantle::agent {

namespace {

// Becomes the status detail when the listing itself worked but held no usable row.
constexpr std::string_view kNoModels =
    "No model is set up. Run `pi` in a terminal and sign in to a provider with /login.";

// The daemon's provider keys that Pi's own files may name; the daemon's token never reaches Pi.
constexpr std::array<std::string_view, 5> kKeep = {"GEMINI_API_KEY", "GOOGLE_API_KEY",
                                                   "OPENAI_API_KEY", "OPENROUTER_API_KEY",
                                                   "ANTHROPIC_API_KEY"};

// Images are named in the prompt's arguments as "@<file>".
const ProgramInfo kProgram = {
    .program = "pi",
    .keep = kKeep,
    .flags = {.model = "--model", .effort = "--thinking", .resume = "--session", .image = "@"},
};

// An empty TMPDIR counts as unset, since joining to it would put the new folder directly under
// "/".
std::string tempRoot() {
  const char* env = std::getenv("TMPDIR");
  return env != nullptr && *env != '\0' ? env : "/tmp";
}

// A fresh owner-only folder in the temporary folder whose name begins with prefix.
base::Result<std::string> makeTempDir(std::string_view prefix) {
  // mkdtemp replaces the six X's in place, so the template must be a writable string, and that
  // same string is the result.
  std::string tmpl = tempRoot() + "/" + std::string(prefix) + "XXXXXX";
  if (::mkdtemp(tmpl.data()) == nullptr) {
    return base::Fail(fsx::PathError("mkdirtemp", tmpl, errno));
  }
  return tmpl;
}

// Removes a folder and everything in it when the scope ends.
class removeOnExit {
 public:
  // Takes over a folder that already exists. Copying is deleted because a second owner would
  // remove the folder while the first still needs it.
  explicit removeOnExit(std::string dir) : dir_(std::move(dir)) {}
  // A destructor has no way to return an error, so a failed removal is dropped and the run's own
  // result stands.
  ~removeOnExit() { (void)fsx::RemoveTree(dir_); }
  removeOnExit(const removeOnExit&) = delete;
  removeOnExit& operator=(const removeOnExit&) = delete;

 private:
  std::string dir_;
};

}  // namespace

// With the header "provider model images" the images column is 2, so the row "acme m1 no" gives
// the id "acme/m1", the name "m1" and textOnly true.
std::vector<Model> parsePiModels(const std::vector<std::string>& lines) {
  std::vector<Model> out;
  // Pi says in words that it has no models, and that sentence would otherwise be split into a
  // provider and a model.
  if (lines.empty() || base::TrimSpace(lines.front()).starts_with("No models")) return out;
  std::optional<size_t> images;
  size_t first = 0;
  const std::vector<std::string_view> header = base::Fields(lines.front());
  // Without a recognised header the first line is read as a model, and images stays unset.
  if (header.size() >= 2 && header[0] == "provider") {
    first = 1;
    for (size_t i = 0; i < header.size(); ++i) {
      if (header[i] == "images") {
        images = i;
        break;
      }
    }
  }
  for (size_t i = first; i < lines.size(); ++i) {
    const std::vector<std::string_view> f = base::Fields(lines[i]);
    // Blank lines and single words cannot name both a provider and a model.
    if (f.size() < 2) continue;
    // A model counts as text-only just on an explicit "no"; a missing column or a short row leaves
    // it able to take images.
    out.push_back(Model{.id = std::string(f[0]) + "/" + std::string(f[1]),
                        .name = std::string(f[1]),
                        .description = std::string(f[0]),
                        .textOnly = images && *images < f.size() && f[*images] == "no"});
  }
  return out;
}

void markAddedModels(std::vector<Model>& models, std::string_view folder) {
  auto read = readPiModels(folder);
  if (!read) return;
  for (Model& m : models) {
    // Undoes the join made in parsePiModels, because the declared models are grouped by provider.
    const base::CutResult id = base::Cut(m.id, "/");
    auto provider = read->providers.find(std::string(id.before));
    if (provider == read->providers.end()) continue;
    for (const piModel& declared : provider->second.models) {
      if (declared.id == id.after) {
        m.definedIn = read->path;
        break;
      }
    }
  }
}

// Every failure gives an empty string, so a missing or malformed settings file means no default
// rather than an error.
std::string Pi::DefaultModel() const {
  auto text = fsx::ReadFile(fsx::Join({piHome(home), "settings.json"}));
  if (!text) return "";
  auto parsed = json::Parse(*text);
  if (!parsed) return "";
  std::string provider, model;
  detail::Fields f(*parsed, "piSettings");
  f.Str("defaultProvider", provider);
  f.Str("defaultModel", model);
  if (!f.Done() || model.empty()) return "";
  // "acme" and "m1" give "acme/m1", the form of the listed ids, while a model "acme/m1" is kept as
  // it is.
  if (!provider.empty() && model.find('/') == std::string::npos) return provider + "/" + model;
  return model;
}

std::vector<std::string> Pi::Args(const Spec& spec, std::string_view extension) {
  std::vector<std::string> args = {"-p",           "--mode",      "json",
                                   "--no-approve", "--extension", std::string(extension)};
  std::string tools;
  for (std::string_view t : piTools) tools += (tools.empty() ? "" : ",") + std::string(t);
  // These names follow the built-in ones, so the leading comma is always right. The "vantle" in
  // the prefix is the name under which the extension registers the server; the two must change
  // together.
  if (!spec.mcp.command.empty()) {
    for (const std::string& name : mcpTools(spec)) tools += ",mcp__vantle__" + name;
  }
  args.insert(args.end(), {"--tools", tools});
  appendRunFlags(args, spec, kProgram.flags);
  return args;
}

const ProgramInfo& Pi::program() const { return kProgram; }

void Pi::probeRest(const base::Context& ctx, const std::string& bin, BackendStatus& st) {
  std::vector<std::string> lines;
  const ProcessResult res = ask(ctx, bin, {"--offline", "--list-models"},
                                [&](std::string_view l) { lines.emplace_back(l); });
  // Leaving early keeps available from being set here, and detail tells the user why.
  if (!res.err) {
    st.detail = "Could not list Pi models: " + res.err.error().Text();
    return;
  }
  st.models = parsePiModels(lines);
  markAddedModels(st.models, piHome(home));
  if (st.models.empty()) {
    st.detail = std::string(kNoModels);
    return;
  }
  st.available = true;
  st.defaultModel = DefaultModel();
}

base::Status Pi::Run(const base::Context& ctx, const Spec& spec, const EventFunc& emit) {
  auto bin = findProgram();
  if (!bin) return base::Fail(bin.error());
  auto dir = makeTempDir("vantle-pi-");
  if (!dir) return base::Fail(base::Wrap("pi extension folder", dir.error()));
  // Declared before the module is written, so each later return removes the folder, and Pi has
  // finished with the module by then.
  const removeOnExit cleanup(*dir);
  const std::string extension = *dir + "/vantle.js";
  if (auto st = writeFileAtomic(extension, piExtension(spec.mcp, spec.workDir)); !st) {
    return base::Fail(base::Wrap("write pi extension", st.error()));
  }

  piParser parser;
  const ProcessResult res = process(ctx,
                                    agent::Command{.path = *bin,
                                                   .args = Args(spec, extension),
                                                   .dir = spec.workDir,
                                                   .stdinText = spec.prompt,
                                                   .keep = keep()},
                                    [&](std::string_view line) {
                                      for (Event& e : parser.parse(line)) emit(std::move(e));
                                    });

  // The order matters: a cancelled run may also leave a parser failure or a bad exit, and
  // cancellation is the real cause. Next comes Pi's own message, which says more than the exit
  // result.
  if (ctx.Done()) return ctx.Err();
  if (!parser.failure.empty()) return base::Fail(parser.failure);
  return programError(res);
}

}  // namespace vantle::agent
