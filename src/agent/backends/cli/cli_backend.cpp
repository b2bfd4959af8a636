#include "agent/backends/cli/cli_backend.h"

#include "agent/backends/cli/find_binary.h"

namespace vantle::agent {

std::vector<Model> modelsOf(std::span<const ModelRow> rows) {
  std::vector<Model> out;
  out.reserve(rows.size());
  for (const ModelRow& r : rows) {
    out.push_back(Model{.ID = std::string(r.ID),
                        .Name = std::string(r.Name),
                        .Description = std::string(r.Description)});
  }
  return out;
}

namespace {

void appendFlag(std::vector<std::string>& args, std::string_view flag, std::string_view value) {
  if (flag.empty() || value.empty()) return;
  if (!flag.starts_with("-")) {
    args.push_back(std::string(flag) + std::string(value));
    return;
  }
  args.emplace_back(flag);
  args.emplace_back(value);
}

}  // namespace

void appendRunFlags(std::vector<std::string>& args, const Spec& spec, const RunFlags& flags) {
  appendFlag(args, flags.Model, spec.Model);
  appendFlag(args, flags.Effort, spec.Effort);
  appendFlag(args, flags.Resume, spec.ResumeID);
  for (const std::string& image : spec.Images) appendFlag(args, flags.Image, image);
}

base::Status programError(const ProcessResult& res) {
  if (res.Err) return base::Ok();
  const std::string last = lastLine(res.Tail);
  if (last.empty()) return res.Err;
  return base::Fail(base::Errorw(res.Err.error(), "{}: {}", res.Err.error().Text(), last));
}

base::Result<std::string> CLIBackend::findProgram() const {
  return FindBinary(program().Program, Path);
}

std::vector<std::string> CLIBackend::keep() const {
  const std::span<const std::string_view> k = program().Keep;
  return std::vector<std::string>(k.begin(), k.end());
}

ProcessResult CLIBackend::ask(const base::Context& ctx, const std::string& bin,
                              std::vector<std::string> args, const LineFunc& onLine) const {
  return Process(ctx, agent::Command{.Path = bin, .Args = std::move(args), .Keep = keep()}, onLine);
}

Status CLIBackend::Probe(const base::Context& ctx) {
  const ProgramInfo& p = program();
  Status st{.ID = ID(), .Name = Name()};
  auto bin = findProgram();
  if (!bin) {
    st.Detail = bin.error().Text();
    return st;
  }
  std::vector<std::string> lines;
  const ProcessResult res =
      ask(ctx, *bin, {"--version"}, [&](std::string_view l) { lines.emplace_back(l); });
  if (res.Err && !lines.empty()) {
    std::string_view version = lines.front();
    if (!p.VersionPrefix.empty() && version.starts_with(p.VersionPrefix)) {
      version.remove_prefix(p.VersionPrefix.size());
    }
    if (!p.VersionSuffix.empty() && version.ends_with(p.VersionSuffix)) {
      version.remove_suffix(p.VersionSuffix.size());
    }
    st.Version = std::string(version);
  } else if (p.VersionRequired) {
    st.Detail = std::string(p.Program) + " --version failed";
    return st;
  }
  probeRest(ctx, *bin, st);
  return st;
}

void CLIBackend::probeRest(const base::Context& /*ctx*/, const std::string& /*bin*/, Status& st) {
  st.Available = true;
  st.Models = modelsOf(program().Models);
}

}  // namespace vantle::agent
