/*
 * Runs an outside program for the backends built on it and turns its answers into statuses, models
 * and arguments. Probe finds the program, runs it through ask to get its version, then calls
 * probeRest, which by default marks it available. A failed lookup, or a failed version query where
 * one is required, returns before that step. The differences between programs come from program().
 */
#include "agent/backends/cli/cli_backend.h"

#include "agent/backends/cli/find_binary.h"

namespace vantle::agent {

std::vector<Model> modelsOf(std::span<const ModelRow> rows) {
  std::vector<Model> out;
  out.reserve(rows.size());
  for (const ModelRow& r : rows) {
    out.push_back(Model{.id = std::string(r.id),
                        .name = std::string(r.name),
                        .description = std::string(r.description)});
  }
  return out;
}

namespace {

// "--model" and "x" become two arguments, while "@" and "a.png" become the single argument
// "@a.png".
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
  appendFlag(args, flags.model, spec.model);
  appendFlag(args, flags.effort, spec.effort);
  appendFlag(args, flags.resume, spec.resumeID);
  // The flag is repeated for each image, in the order of spec.images.
  for (const std::string& image : spec.images) appendFlag(args, flags.image, image);
}

base::Status programError(const ProcessResult& res) {
  // A Status tests true when it holds no error, so this is the successful run, despite the field's
  // name.
  if (res.err) return base::Ok();
  const std::string last = lastLine(res.tail);
  if (last.empty()) return res.err;
  return base::Fail(base::Errorw(res.err.error(), "{}: {}", res.err.error().Text(), last));
}

base::Result<std::string> CLIBackend::findProgram() const {
  return FindBinary(program().program, path);
}

std::vector<std::string> CLIBackend::keep() const {
  const std::span<const std::string_view> k = program().keep;
  return std::vector<std::string>(k.begin(), k.end());
}

ProcessResult CLIBackend::ask(const base::Context& ctx, const std::string& bin,
                              std::vector<std::string> args, const LineFunc& onLine) const {
  return process(ctx, agent::Command{.path = bin, .args = std::move(args), .keep = keep()}, onLine);
}

BackendStatus CLIBackend::Probe(const base::Context& ctx) {
  const ProgramInfo& p = program();
  BackendStatus st{.id = ID(), .name = Name()};
  auto bin = findProgram();
  if (!bin) {
    st.detail = bin.error().Text();
    return st;
  }
  std::vector<std::string> lines;
  const ProcessResult res =
      ask(ctx, *bin, {"--version"}, [&](std::string_view l) { lines.emplace_back(l); });
  // A run that succeeds but prints no line counts as a failed version query too.
  if (res.err && !lines.empty()) {
    std::string_view version = lines.front();
    // Prefix and suffix are cut independently, each only if present: with "tool " and " (x)",
    // "tool 1.2 (x)" becomes "1.2".
    if (!p.versionPrefix.empty() && version.starts_with(p.versionPrefix)) {
      version.remove_prefix(p.versionPrefix.size());
    }
    if (!p.versionSuffix.empty() && version.ends_with(p.versionSuffix)) {
      version.remove_suffix(p.versionSuffix.size());
    }
    // version is a view into lines, so the status takes its own copy. When a query fails but is
    // not required, the version is left unset and the probe goes on.
    st.version = std::string(version);
  } else if (p.versionRequired) {
    st.detail = std::string(p.program) + " --version failed";
    return st;
  }
  probeRest(ctx, *bin, st);
  return st;
}

void CLIBackend::probeRest(const base::Context& /*ctx*/, const std::string& /*bin*/, BackendStatus& st) {
  st.available = true;
  st.models = modelsOf(program().models);
}

}  // namespace vantle::agent
