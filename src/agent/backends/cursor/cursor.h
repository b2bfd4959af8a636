// The Cursor backend: runs `cursor-agent` headless with stream-JSON output. Cursor reads its
// tool servers and tool permissions from files inside the folder it works in, so every distinct
// tool-server entry and document folder gets a workspace folder of its own holding the entry in
// Cursor's form; the program runs there with the workspace trusted, its sandbox on and the
// workspace's tool servers approved. The backend never asks the user anything itself.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "agent/backend.h"
#include "agent/backends/cli/cli_backend.h"
#include "agent/backends/cursor/cursor_parse.h"

namespace vantle::agent {

// The longest prompt passed as a command-line argument; a longer one goes to a file.
inline constexpr size_t maxPromptArg = 24576;

class Cursor : public CLIBackend {
 public:
  // The root of the workspaces; empty: "vantle-cursor" in the system's temporary folder.
  std::string workspaces = {};

  std::string ID() const override { return "cursor"; }
  std::string Name() const override { return "Cursor"; }
  base::Status Run(const base::Context& ctx, const Spec& spec, const EventFunc& emit) override;

  // The program's arguments for one run in the workspace folder, ending with the prompt
  // argument.
  static std::vector<std::string> Args(const Spec& spec, std::string_view workspace,
                                       std::string_view prompt);

  // Makes (or reuses) the run's workspace and, when there is a tool server, rewrites its
  // ".cursor/mcp.json" and ".cursor/cli.json". The root and the workspace must be folders of
  // this user that group and others cannot write: another local user could otherwise swap the
  // entry, which names the program Cursor starts. Errors: "cursor workspace: %w".
  base::Result<std::string> workspace(const Spec& spec) const;

 protected:
  const ProgramInfo& program() const override;
  // After the version: the sign-in state and the program's model list with its default.
  void probeRest(const base::Context& ctx, const std::string& bin, BackendStatus& st) override;
};

// The prompt itself when it has at most maxPromptArg bytes; else the prompt goes to the
// owner-only ".vantle-prompt.md" in the workspace and the argument points the agent there.
// Error: "save prompt: %w".
base::Result<std::string> promptArg(std::string_view workspace, std::string_view prompt);

// The models of "cursor-agent models" output (colour sequences already removed) and the id of
// the one marked as default (empty when none is).
struct cursorModels {
  std::vector<Model> models = {};
  std::string defaultID = {};
};
cursorModels parseCursorModels(const std::vector<std::string>& lines);

// text without terminal colour sequences (escape, "[", digits and ";", "m").
std::string withoutColours(std::string_view text);

}  // namespace vantle::agent
