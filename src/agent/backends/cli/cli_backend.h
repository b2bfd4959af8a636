// The part every backend over an outside command-line program shares: where the program is
// and how it is run, the probe (look the program up, ask for its version, then whatever else
// the backend needs to know), and the run arguments most programs spell alike. What differs
// between the programs is data (ProgramInfo) or one small override (probeRest).
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "agent/backend.h"
#include "agent/backends/cli/runner.h"
#include "agent/records.h"
#include "base/context.h"
#include "base/error.h"

namespace vantle::agent {

// The flags of a run's model, reasoning effort, conversation to resume and attached images.
// An empty flag: the program takes that part some other way, or not at all. A flag that does
// not begin with "-" is joined to its value ("@" gives "@<image>").
struct RunFlags {
  std::string_view model = {};
  std::string_view effort = {};
  std::string_view resume = {};
  std::string_view image = {};
};

// A row of a fixed model list.
struct ModelRow {
  std::string_view id;
  std::string_view name;
  std::string_view description;
};

// What the probes and runs of the programs differ in, as data.
struct ProgramInfo {
  std::string_view program = {};             // the file name looked up on the search path
  std::span<const std::string_view> keep = {};  // provider keys the program sees when probed
  std::string_view versionPrefix = {};       // cut from the first line of "--version"
  std::string_view versionSuffix = {};       // likewise at its end
  bool versionRequired = true;               // a failed "--version" leaves it unavailable
  std::span<const ModelRow> models = {};     // a fixed model list every probe reports
  RunFlags flags = {};
};

// The models of a fixed list, in order.
std::vector<Model> modelsOf(std::span<const ModelRow> rows);

// Appends the run's model, effort, conversation and images, in this order, each part only when
// the run has it and the program names a flag for it.
void appendRunFlags(std::vector<std::string>& args, const Spec& spec, const RunFlags& flags);

// The error of a program run that failed, with the last line of its standard error when there
// is one; no error for a run that succeeded.
base::Status programError(const ProcessResult& res);

class CLIBackend : public Backend {
 public:
  std::string path = {};                // the configured program; empty: look it up
  agent::Process process = RunProcess;  // runs the program

  // Looks the program up and asks for its version (a problem goes into "detail"), then leaves
  // the rest to probeRest.
  BackendStatus Probe(const base::Context& ctx) final;

 protected:
  virtual const ProgramInfo& program() const = 0;
  // The probe after the version, with the program's path: by default the program is available
  // with its fixed model list.
  virtual void probeRest(const base::Context& ctx, const std::string& bin, BackendStatus& st);

  // The program's path: the configured one, else the one on the search path.
  base::Result<std::string> findProgram() const;
  // The provider keys the program sees when probed, as a Command's Keep.
  std::vector<std::string> keep() const;
  // Runs the program with args as the probe does, each output line to onLine.
  ProcessResult ask(const base::Context& ctx, const std::string& bin,
                    std::vector<std::string> args, const LineFunc& onLine) const;
};

}  // namespace vantle::agent
