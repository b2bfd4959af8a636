// The Claude Code backend: runs `claude` headless with JSON lines on both standard streams,
// writes the user's message to it, turns its output into agent events, answers its permission
// requests and questions on its input, and streams `execute` calls while they are written.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "agent/backend.h"
#include "agent/backends/claude/claude_parse.h"
#include "agent/backends/cli/cli_backend.h"

namespace vantle::agent {

// Probed like any program: its version, and always the same model list.
class Claude : public CLIBackend {
 public:
  std::string ID() const override { return "claude"; }
  std::string Name() const override { return "Claude Code"; }
  base::Status Run(const base::Context& ctx, const Spec& spec, const EventFunc& emit) override;

  // The program's arguments for one run.
  static std::vector<std::string> Args(const Spec& spec);

 protected:
  const ProgramInfo& program() const override;
};

// The program's first input line: the prompt, after the attached images when there are any.
// Fails with "read attachment: %w" for an image that cannot be read.
base::Result<std::string> claudeFirstMessage(std::string_view prompt,
                                             const std::vector<std::string>& images);

// The lines that answer one control request (one line, or the permission-mode switch then the
// answer), each ending in a line feed. Waits for the user through the Spec's Permit and Ask
// callbacks.
std::string claudeAnswer(const base::Context& ctx, const Spec& spec, const controlRequest& req);

// Whether the request touches only files inside the work folder, or, for "Read", inside the
// user's Claude skills or one of the run's readDirs. home may be empty.
bool insideWorkspace(const Spec& spec, const controlRequest& req, std::string_view home);

// Whether path is absolute and lies within folder (the folder itself included), after symbolic
// links in the longest existing part of each are resolved.
bool within(std::string_view path, std::string_view folder);

}  // namespace vantle::agent
