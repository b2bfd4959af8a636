// The Pi backend: runs the Pi coding agent (`pi`) headless for one prompt in JSON mode. Every
// run gets a fresh temporary folder with an extension module that registers the daemon's tool
// server with Pi and keeps Pi's own file-changing tools inside the document's folder. Pi asks
// nobody for approval; it keeps the conversation itself and the daemon only its session id.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "agent/backend.h"
#include "agent/backends/cli/cli_backend.h"
#include "agent/backends/pi/pi_parse.h"

namespace vantle::agent {

// Pi's own tools that a run may use, in this order.
inline constexpr std::array<std::string_view, 6> piTools = {"read", "grep", "find",
                                                            "ls",   "edit", "write"};

class Pi : public CLIBackend, public defaultModeler {
 public:
  std::string home = {};                // Pi's folder; empty: piHome's choice

  std::string ID() const override { return "pi"; }
  std::string Name() const override { return "Pi"; }
  base::Status Run(const base::Context& ctx, const Spec& spec, const EventFunc& emit) override;
  // "defaultProvider/defaultModel" of Pi's "settings.json" (the model alone when it already
  // names its provider), or empty.
  std::string DefaultModel() const override;

  // The program's arguments for one run with the extension module at extension; the prompt
  // goes to standard input.
  static std::vector<std::string> Args(const Spec& spec, std::string_view extension);

 protected:
  const ProgramInfo& program() const override;
  // After the version: the models Pi lists offline, marked where the user's "models.json" adds
  // them, and the default model.
  void probeRest(const base::Context& ctx, const std::string& bin, BackendStatus& st) override;
};

// The models of the table "pi --list-models" prints: a header line naming the columns
// ("provider", "model", ..., "images"), then a provider and a model per line.
std::vector<Model> parsePiModels(const std::vector<std::string>& lines);

// Sets definedIn of every model that Pi's "models.json" in folder declares; changes nothing
// when that file cannot be read.
void markAddedModels(std::vector<Model>& models, std::string_view folder);

}  // namespace vantle::agent
