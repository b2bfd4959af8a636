// The built-in agent: instead of starting a program it talks to a chat-completions service (a
// POST to the base URL followed by "/chat/completions", with function tools and server-sent
// event streaming), runs every tool call in-process through the run's Toolbox and keeps its
// conversations as thread files in the home folder's "builtin-agent" folder.
//
// The service, key and models come from the daemon's settings ("agent_base_url" and friends) or,
// when no address is set, from the provider settings of the Pi coding agent (pi_provider_files.h).
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "agent/backend.h"
#include "agent/backends/builtin/builtin_chat.h"
#include "agent/backends/piproviders/pi_provider_files.h"
#include "base/clock.h"
#include "netguard/client.h"

namespace vantle::agent {

// Limits of a run when the settings leave them at zero.
inline constexpr int DefaultBuiltinMaxSteps = 40;
inline constexpr int64_t DefaultBuiltinMaxTokens = 2'000'000;

// The least gap between two "text" events, and between two "thinking" events, of one model call.
inline constexpr std::chrono::milliseconds streamPace{150};
// Tool output shown in events is cut to this many bytes; the model receives it whole.
inline constexpr size_t maxToolOutputShown = 8000;
// The most bytes of an error answer that are read.
inline constexpr size_t maxErrorBody = 4096;
// The longest line of an event stream.
inline constexpr size_t maxStreamLine = 32u << 20;

// A resume id must match this: 16 to 64 lower-case hexadecimal digits. Ids made here have 32.
inline constexpr std::string_view threadIDPattern = "^[0-9a-f]{16,64}$";
bool matchesThreadIDPattern(std::string_view id);

// 16 random bytes as 32 lower-case hexadecimal digits.
std::string newThreadID();

// The file at path as a data URL: "data:<type>;base64,<data>", the type from the file name's
// extension, else sniffed from the content. Error: "read attachment: %w".
base::Result<std::string> dataURL(std::string_view path);

// Drops the images of every message but the newest one that has some, noting on each how many
// it had ("\n[%d earlier image(s) left out]").
void keepLastImages(std::vector<chatMessage>& history);

// The address as shown to the user and in errors: without user info, query or fragment, where
// a key can ride.
std::string shownURL(std::string_view url);

// The answer of one model call: the reply (role "assistant"), the usage the service reported,
// and the call's error. The usage is kept even when the call then failed.
struct completion {
  chatMessage reply = {};
  std::optional<Usage> usage = {};
  std::optional<base::Error> err = {};
};

// One value per daemon, built by the engine from the settings and shared by all sessions; it
// holds no state that runs change, so runs of different sessions proceed in parallel.
class Builtin : public Backend, public defaultModeler {
 public:
  std::string baseURL = {};               // "agent_base_url"
  std::string apiKey = {};                // "agent_api_key"
  std::string model = {};                 // "agent_model"
  std::vector<agent::Model> models = {};  // one row per entry of "agent_models"
  std::string piProvider = {};            // "agent_pi_provider"
  std::string piHome = {};                // Pi's folder; empty: piHome's own choice
  int maxSteps = 0;                       // "agent_max_steps"; 0: DefaultBuiltinMaxSteps
  int64_t maxTokens = 0;                  // "agent_max_tokens"; 0: DefaultBuiltinMaxTokens
  std::string dir = {};  // the thread folder, <home>/builtin-agent; empty: threads are not kept
  // The client; empty: a shared one that may reach private addresses (the user names the
  // service, often a local one) and has no overall time limit.
  std::optional<netguard::Client> http = {};
  base::Clock* now = nullptr;  // empty: the system clock

  std::string ID() const override { return "builtin"; }
  std::string Name() const override { return "Vantle Agent"; }
  // Makes no network request.
  BackendStatus Probe(const base::Context& ctx) override;
  // Reads prompt, resumeID, model, effort, images and tools of the run; emits "started",
  // "text", "thinking", "tool" and "usage".
  base::Status Run(const base::Context& ctx, const Spec& spec, const EventFunc& emit) override;
  // "agent_model", else the first model of the endpoint, else empty.
  std::string DefaultModel() const override;

  // The service to talk to, from the settings or else from Pi's files; never cached.
  base::Result<agent::endpoint> endpoint() const;

  // The steps of a run, public for the tests and the benchmark.

  // One streamed model call. Emits "text" and "thinking" events paced to one per streamPace.
  completion complete(const base::Context& ctx, const agent::endpoint& ep, std::string_view model,
                      std::string_view effort, const std::vector<chatMessage>& history,
                      const std::vector<ToolSpec>& tools, std::string_view itemID,
                      const EventFunc& emit) const;

  // One tool call: the tool message's text and the screenshots as data URLs.
  struct toolAnswer {
    std::string text = {};
    std::vector<std::string> images = {};
  };
  toolAnswer callTool(const base::Context& ctx, Toolbox& tools, const chatToolCall& call,
                      const EventFunc& emit) const;

  // The thread file of an id (which must match threadIDPattern).
  base::Result<std::vector<chatMessage>> load(std::string_view thread) const;
  // Writes the thread, first answering the unanswered calls of the newest assistant message.
  // Failures are ignored; without Dir nothing is written.
  void save(std::string_view thread, std::vector<chatMessage> history) const;

 private:
  base::Clock& clock() const;
  const netguard::Client& client() const;
};

}  // namespace vantle::agent
