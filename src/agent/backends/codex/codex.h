// The Codex backend: runs `codex exec` headless with JSON-lines output, the prompt on standard
// input and the tool server as configuration overrides on the command line. Codex runs with
// approvals off inside a sandbox that writes only in the work folder, and every tool of the
// tool server is approved in advance, so the backend never asks the user anything itself.
// Also the TOML value writers of those overrides and the list of tool names to pre-approve,
// which other backends share.
#pragma once

#include <istream>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "agent/backend.h"
#include "agent/backends/cli/cli_backend.h"
#include "agent/backends/codex/codex_parse.h"

namespace vantle::agent {

class Codex : public CLIBackend, public defaultModeler {
 public:
  // Codex's configuration folder; empty: $CODEX_HOME, else ".codex" in the user's home.
  std::string home = {};

  std::string ID() const override { return "codex"; }
  std::string Name() const override { return "Codex"; }
  base::Status Run(const base::Context& ctx, const Spec& spec, const EventFunc& emit) override;
  // The top-level "model" of Codex's "config.toml", or empty.
  std::string DefaultModel() const override;

  // The program's arguments for one run; the prompt itself goes to standard input ("-").
  static std::vector<std::string> Args(const Spec& spec);

 protected:
  const ProgramInfo& program() const override;
  // After the version: the sign-in state, the program's own model list and the configured
  // default model.
  void probeRest(const base::Context& ctx, const std::string& bin, BackendStatus& st) override;

 private:
  // The listed models the program reports for "debug models"; empty when the run fails.
  std::vector<Model> models(const base::Context& ctx, const std::string& bin) const;
};

// The catalog printed by "codex debug models": entries sorted by "priority" (equal priorities
// keep their order), only those with a slug and visibility "list". Empty when it does not decode.
std::vector<Model> parseCodexModels(std::string_view raw);

// The value of key at the top level of a TOML file (before its first table header), when its
// first assignment is a quoted string; empty otherwise. Reading stops at a line of 64 KiB or
// more as if the file ended there.
std::string topLevelTOMLString(std::istream& in, std::string_view key);

// TOML values as written on the command line. tomlString: a JSON string literal ("<", ">" and
// "&" as \u003c, \u003e and \u0026), which is also a TOML basic string. tomlArray: ["a","b"]
// without spaces. tomlTable: {A="1",B="2"} with bare keys in byte order.
std::string tomlString(std::string_view text);
std::string tomlArray(const std::vector<std::string>& items);
std::string tomlTable(const std::map<std::string, std::string>& table);

}  // namespace vantle::agent
