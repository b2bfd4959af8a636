#include "agent/pi.h"

#include <cerrno>
#include <cstdlib>

#include "agent/find_binary.h"
#include "agent/json_decode.h"
#include "agent/pi_extension.h"
#include "agent/pi_files.h"
#include "agent/write_file_atomic.h"
#include "base/strings.h"
#include "fsx/file.h"
#include "fsx/oserror.h"
#include "fsx/path.h"
#include "fsx/remove_tree.h"
#include "json/parse.h"
#include "mcp/server.h"

namespace vantle::agent {

namespace {

constexpr std::string_view kNoModels =
    "No model is set up. Run `pi` in a terminal and sign in to a provider with /login.";

// The daemon's provider keys that Pi's own files may name; the daemon's token never reaches Pi.
const std::vector<std::string>& piKeep() {
  static const std::vector<std::string> keep = {"GEMINI_API_KEY", "GOOGLE_API_KEY",
                                                "OPENAI_API_KEY", "OPENROUTER_API_KEY",
                                                "ANTHROPIC_API_KEY"};
  return keep;
}

std::string tempRoot() {
  const char* env = std::getenv("TMPDIR");
  return env != nullptr && *env != '\0' ? env : "/tmp";
}

// A fresh owner-only folder in the temporary folder whose name begins with prefix.
base::Result<std::string> makeTempDir(std::string_view prefix) {
  std::string tmpl = tempRoot() + "/" + std::string(prefix) + "XXXXXX";
  if (::mkdtemp(tmpl.data()) == nullptr) {
    return base::Fail(fsx::PathError("mkdirtemp", tmpl, errno));
  }
  return tmpl;
}

// Removes a folder and everything in it when the scope ends.
class removeOnExit {
 public:
  explicit removeOnExit(std::string dir) : dir_(std::move(dir)) {}
  ~removeOnExit() { (void)fsx::RemoveTree(dir_); }
  removeOnExit(const removeOnExit&) = delete;
  removeOnExit& operator=(const removeOnExit&) = delete;

 private:
  std::string dir_;
};

}  // namespace

std::vector<Model> parsePiModels(const std::vector<std::string>& lines) {
  std::vector<Model> out;
  if (lines.empty() || base::TrimSpace(lines.front()).starts_with("No models")) return out;
  std::optional<size_t> images;
  size_t first = 0;
  const std::vector<std::string_view> header = base::Fields(lines.front());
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
    if (f.size() < 2) continue;
    out.push_back(Model{.ID = std::string(f[0]) + "/" + std::string(f[1]),
                        .Name = std::string(f[1]),
                        .Description = std::string(f[0]),
                        .TextOnly = images && *images < f.size() && f[*images] == "no"});
  }
  return out;
}

void markAddedModels(std::vector<Model>& models, std::string_view folder) {
  auto read = readPiModels(folder);
  if (!read) return;
  for (Model& m : models) {
    const base::CutResult id = base::Cut(m.ID, "/");
    auto provider = read->Providers.find(std::string(id.before));
    if (provider == read->Providers.end()) continue;
    for (const piModel& declared : provider->second.Models) {
      if (declared.ID == id.after) {
        m.DefinedIn = read->Path;
        break;
      }
    }
  }
}

std::string Pi::DefaultModel() const {
  auto text = fsx::ReadFile(fsx::Join({piHome(Home), "settings.json"}));
  if (!text) return "";
  auto parsed = json::Parse(*text);
  if (!parsed) return "";
  std::string provider, model;
  detail::Fields f(*parsed, "piSettings");
  f.Str("defaultProvider", provider);
  f.Str("defaultModel", model);
  if (!f.Done() || model.empty()) return "";
  if (!provider.empty() && model.find('/') == std::string::npos) return provider + "/" + model;
  return model;
}

std::vector<std::string> Pi::Args(const Spec& spec, std::string_view extension) {
  std::vector<std::string> args = {"-p",           "--mode",      "json",
                                   "--no-approve", "--extension", std::string(extension)};
  std::string tools;
  for (std::string_view t : piTools) tools += (tools.empty() ? "" : ",") + std::string(t);
  if (!spec.MCP.Command.empty()) {
    auto spawn = spec.MCP.Env.find("VANTLE_SPAWN");
    for (const std::string& name :
         mcp::ToolNames(spawn != spec.MCP.Env.end() && !spawn->second.empty())) {
      tools += ",mcp__vantle__" + name;
    }
  }
  args.insert(args.end(), {"--tools", tools});
  if (!spec.Model.empty()) args.insert(args.end(), {"--model", spec.Model});
  if (!spec.Effort.empty()) args.insert(args.end(), {"--thinking", spec.Effort});
  if (!spec.ResumeID.empty()) args.insert(args.end(), {"--session", spec.ResumeID});
  for (const std::string& image : spec.Images) args.push_back("@" + image);
  return args;
}

Status Pi::Probe(const base::Context& ctx) {
  Status st{.ID = ID(), .Name = Name()};
  auto bin = FindBinary("pi", Path);
  if (!bin) {
    st.Detail = bin.error().Text();
    return st;
  }
  std::vector<std::string> lines;
  const LineFunc collect = [&](std::string_view l) { lines.emplace_back(l); };
  ProcessResult res =
      Process(ctx, agent::Command{.Path = *bin, .Args = {"--version"}, .Keep = piKeep()}, collect);
  if (!res.Err || lines.empty()) {
    st.Detail = "pi --version failed";
    return st;
  }
  st.Version = lines.front();

  lines.clear();
  res = Process(
      ctx, agent::Command{.Path = *bin, .Args = {"--offline", "--list-models"}, .Keep = piKeep()},
      collect);
  if (!res.Err) {
    st.Detail = "Could not list Pi models: " + res.Err.error().Text();
    return st;
  }
  st.Models = parsePiModels(lines);
  markAddedModels(st.Models, piHome(Home));
  if (st.Models.empty()) {
    st.Detail = std::string(kNoModels);
    return st;
  }
  st.Available = true;
  st.DefaultModel = DefaultModel();
  return st;
}

base::Status Pi::Run(const base::Context& ctx, const Spec& spec, const EventFunc& emit) {
  auto bin = FindBinary("pi", Path);
  if (!bin) return base::Fail(bin.error());
  auto dir = makeTempDir("vantle-pi-");
  if (!dir) return base::Fail(base::Wrap("pi extension folder", dir.error()));
  const removeOnExit cleanup(*dir);
  const std::string extension = *dir + "/vantle.js";
  if (auto st = writeFileAtomic(extension, piExtension(spec.MCP, spec.WorkDir)); !st) {
    return base::Fail(base::Wrap("write pi extension", st.error()));
  }

  piParser parser;
  const ProcessResult res = Process(ctx,
                                    agent::Command{.Path = *bin,
                                                   .Args = Args(spec, extension),
                                                   .Dir = spec.WorkDir,
                                                   .Stdin = spec.Prompt,
                                                   .Keep = piKeep()},
                                    [&](std::string_view line) {
                                      for (Event& e : parser.parse(line)) emit(std::move(e));
                                    });

  if (ctx.Done()) return ctx.Err();
  if (!parser.failure.empty()) return base::Fail(parser.failure);
  if (!res.Err) {
    const std::string last = lastLine(res.Tail);
    if (last.empty()) return res.Err;
    return base::Fail(base::Errorw(res.Err.error(), "{}: {}", res.Err.error().Text(), last));
  }
  return base::Ok();
}

}  // namespace vantle::agent
