// The Antigravity backend: runs `agy` headless with stream-JSON output and the prompt on
// standard input, in a workspace folder whose ".agents/mcp_config.json" names the tool server.
// Nobody can approve a tool call of a headless `agy`: a call its settings do not allow is denied
// and ends the turn. So the backend adds an allow rule for the tool server to Antigravity's user
// settings file, tells the agent up front which tools it may use, and resumes a turn that ended
// with denied calls and no answer, at most twice, with a reminder.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "agent/backend.h"
#include "agent/backends/antigravity/antigravity_parse.h"
#include "agent/backends/cli/cli_backend.h"

namespace vantle::agent {

// Resumed retries after a turn that ended with denied tool calls.
inline constexpr int maxDeniedResumes = 2;

class Antigravity : public CLIBackend {
 public:
  // The root of the workspaces; empty: "vantle/antigravity-workspaces" in the user's cache
  // folder.
  std::string workspaces = {};
  // Antigravity's settings file; empty: ".gemini/antigravity-cli/settings.json" in the user's
  // home folder.
  std::string settings = {};

  Antigravity() = default;
  Antigravity(const Antigravity& o)
      : CLIBackend(o), workspaces(o.workspaces), settings(o.settings) {}

  std::string ID() const override { return "antigravity"; }
  std::string Name() const override { return "Antigravity"; }
  base::Status Run(const base::Context& ctx, const Spec& spec, const EventFunc& emit) override;

  // The program's arguments; the prompt goes to standard input.
  static std::vector<std::string> Args(const Spec& spec);

  // Makes (or reuses) the run's workspace, named by the tool-server entry and the document
  // folder, and writes or removes its ".agents/mcp_config.json". Errors: "antigravity
  // workspace: %w".
  base::Result<std::string> workspace(const Spec& spec) const;
  // The settings file this backend edits.
  std::string settingsPath() const;
  // Adds the tool server's allow rule to the settings file unless it is there. A file of an
  // unexpected form is left alone: the error tells the user to add the rule by hand.
  base::Status allowVantleTools();
  // The sentence that tells the agent which tools it may use; empty without a tool server.
  std::string toolNote(const Spec& spec) const;
  // The first attempt's input: the tool note, the attached images (copied into the workspace)
  // and the prompt.
  base::Result<std::string> prompt(const Spec& spec, const std::string& workspace) const;

 protected:
  const ProgramInfo& program() const override;
  // After the version: the sign-in state and the account's models; there is no default model.
  void probeRest(const base::Context& ctx, const std::string& bin, BackendStatus& st) override;

 private:
  std::mutex settingsMu_;  // one edit of the settings file at a time
};

// Whether the program's output says that nobody is signed in.
bool signedOut(std::string_view text);

// The models of "agy models" output: an id, a tab and a display name per line.
std::vector<Model> parseAgyModels(const std::vector<std::string>& lines);

}  // namespace vantle::agent
