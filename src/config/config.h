// The daemon's home folder and settings. The settings file config.json in the home folder is
// read once at start into one Config record, with defaults for every missing key and single
// keys overridden by environment variables; the record is then shared by reference. The
// settings screen changes the file through Update and rebuilds a record with LoadFrom.
#pragma once

#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "fsx/ops.h"
#include "json/value.h"

namespace vantle::config {

// The public services the five service addresses below default to.
inline constexpr std::string_view kWebFontsCSSURL = "https://fonts.googleapis.com/css2";
inline constexpr std::string_view kWebFontsOrigin = "https://fonts.googleapis.com";
inline constexpr std::string_view kWebFontsFilesOrigin = "https://fonts.gstatic.com";
inline constexpr std::string_view kHeadlessShellVersionsURL =
    "https://googlechromelabs.github.io/chrome-for-testing/"
    "last-known-good-versions-with-downloads.json";
inline constexpr std::string_view kTailwindScriptURL =
    "https://cdn.jsdelivr.net/npm/@tailwindcss/browser@4";

struct Config {
  // Never read from or written to config.json.
  std::string Home;       // the home folder
  std::string Token;      // access token of the HTTP API
  std::string TokenFile;  // path of a file holding the access token

  std::string Listen = "127.0.0.1:9373";  // "listen"
  std::string GeminiAPIKey;               // "gemini_api_key"
  std::string OpenAIAPIKey;               // "openai_api_key"
  std::string UnsplashKey;                // "unsplash_access_key"
  std::string RecraftAPIKey;              // "recraft_api_key"
  std::string AnthropicKey;               // "anthropic_api_key"
  std::string SVGModel;                   // "svg_model"
  std::string ImageProvider = "gemini";   // "image_provider"
  std::string SVGProvider;                // "svg_provider"
  std::string OpenRouterKey;              // "openrouter_api_key"
  std::string ImageAPIBaseURL;            // "image_api_base_url"
  std::string OpenRouterImageModel;       // "openrouter_image_model"
  std::string OpenRouterVectorModel;      // "openrouter_vector_model"
  std::string VectorAPIBaseURL;           // "vector_api_base_url"
  std::string VectorAPIKey;               // "vector_api_key"
  std::string GeminiImageModel;           // "gemini_image_model"
  std::string OpenAIImageModel;           // "openai_image_model"
  // Shown and edited in the settings screen; the undo history keeps its own depth.
  int MaxUndoHistory = 50;                // "max_undo_history"
  std::string Renderer = "chrome";        // "renderer"; "none" turns the renderer off
  std::string ChromePath;                 // "chrome_path"
  bool DisableWebFonts = false;           // "disable_web_fonts"
  bool AllowPrivateFetch = false;         // "allow_private_fetch"
  int GenerateConcurrency = 0;            // "generate_concurrency"; 0: generation's default
  std::vector<std::string> AllowedOrigins;  // "allowed_origins"
  int GenerateMaxPending = 0;             // "generate_max_pending"; 0: generation's default
  std::string CodexPath;                  // "codex_path"
  std::string ClaudePath;                 // "claude_path"
  std::string CursorPath;                 // "cursor_path"
  std::string AntigravityPath;            // "antigravity_path"
  std::string PiPath;                     // "pi_path"
  bool BuiltinAgent = false;              // "builtin_agent"
  std::string AgentBaseURL;               // "agent_base_url"
  std::string AgentAPIKey;                // "agent_api_key"
  std::string AgentPiProvider;            // "agent_pi_provider"
  std::string AgentModel;                 // "agent_model"
  std::vector<std::string> AgentModels;   // "agent_models"
  int AgentMaxSteps = 0;                  // "agent_max_steps"; 0: the agent's default
  int AgentMaxTokens = 0;                 // "agent_max_tokens"; 0: the agent's default
  std::string UserName;                   // "user_name"

  // Addresses of the outside services behind web fonts and the headless browser download. Set
  // once at start (changes apply after a restart); an empty one gets its default back. Tests
  // point them at local fake servers.
  std::string WebFontsCSSURL{kWebFontsCSSURL};                      // "web_fonts_css_url"
  std::string WebFontsOrigin{kWebFontsOrigin};                      // "web_fonts_origin"
  std::string WebFontsFilesOrigin{kWebFontsFilesOrigin};            // "web_fonts_files_origin"
  std::string HeadlessShellVersionsURL{kHeadlessShellVersionsURL};  // "headless_shell_versions_url"
  // The utility-class engine's browser build that the "html-tailwind" code scaffold loads.
  std::string TailwindScriptURL{kTailwindScriptURL};                // "tailwind_script_url"
  // The package CDN's npm base that Material Symbols weights other than 400 are fetched from.
  std::string IconsCDNURL{"https://cdn.jsdelivr.net/npm"};          // "icons_cdn_url"

  // Base addresses of the image and stock photo services, each without a trailing path (the
  // calls add "/v1/..." themselves). Empty: the service's public address, a constant of
  // providers. Not shown in the settings screen; set once at start (a change applies after a
  // restart, or with the next settings update). Tests point them at local fake servers.
  std::string GeminiAPIBaseURL;     // "gemini_api_base_url"
  std::string OpenAIAPIBaseURL;     // "openai_api_base_url"
  std::string RecraftAPIBaseURL;    // "recraft_api_base_url"
  std::string AnthropicAPIBaseURL;  // "anthropic_api_base_url"
  std::string UnsplashAPIBaseURL;   // "unsplash_api_base_url"
  std::string OpenverseAPIBaseURL;  // "openverse_api_base_url"

  // The home folder joined with "documents", "backup" or "skills".
  std::string DocumentsDir() const;
  std::string BackupDir() const;
  std::string SkillsDir() const;
};

// A provider key of config.json and the environment variables that may hold it. When several
// are set the last one wins, and it is the one the settings screen names as the key's source.
struct SecretVar {
  std::string_view key;
  std::span<const std::string_view> vars;
};

namespace detail {
inline constexpr std::string_view kGeminiVars[] = {"GEMINI_API_KEY", "GOOGLE_API_KEY"};
inline constexpr std::string_view kOpenAIVars[] = {"OPENAI_API_KEY"};
inline constexpr std::string_view kUnsplashVars[] = {"UNSPLASH_ACCESS_KEY"};
inline constexpr std::string_view kRecraftVars[] = {"RECRAFT_API_KEY"};
inline constexpr std::string_view kOpenRouterVars[] = {"OPENROUTER_API_KEY"};
inline constexpr std::string_view kAnthropicVars[] = {"ANTHROPIC_API_KEY"};
}  // namespace detail

inline constexpr SecretVar SecretEnv[] = {
    {"gemini_api_key", detail::kGeminiVars},
    {"openai_api_key", detail::kOpenAIVars},
    {"unsplash_access_key", detail::kUnsplashVars},
    {"recraft_api_key", detail::kRecraftVars},
    {"openrouter_api_key", detail::kOpenRouterVars},
    {"anthropic_api_key", detail::kAnthropicVars},
};

// Reads one environment variable; "" when it is not set. Tests pass their own table instead of
// changing the process environment.
using Getenv = std::function<std::string(std::string_view name)>;
// The process environment.
Getenv ProcessEnv();

// The home folder's settings file: home joined with "config.json".
std::string Path(std::string_view home);

// Resolves the home folder (VANTLE_HOME when it is not blank, else ".vantle" in $HOME) and
// loads it with LoadFrom. Error: "resolve home dir: $HOME is not defined".
base::Result<Config> Load(const Getenv& env = ProcessEnv());

// Builds the record for a home folder: creates the folder (0755, with missing parents), reads
// config.json over the defaults (an unreadable file leaves the defaults), applies the
// environment, reads the token file when only the file is named, and puts back the defaults
// that the file emptied. Errors: "create home <home>: <cause>", "parse config.json: <cause>",
// "read token file: <cause>".
base::Result<Config> LoadFrom(std::string_view home, const Getenv& env = ProcessEnv());

// Merges patch (an object) into config.json: a null member removes its key, any other value
// sets it, and keys the patch does not name stay, including keys Config does not know. The file
// is rewritten whole through an owner-only temporary file and a rename: indented by two spaces,
// keys sorted, a final line feed, mode 0600. A failure leaves config.json as it was and no
// temporary file behind. Errors: "read config.json: <cause>", "parse config.json: <cause>",
// "encode config.json: <cause>", "create home <home>: <cause>", "create temp config: <cause>",
// "write temp config: <cause>", "close temp config: <cause>", "replace config.json: <cause>".
base::Status Update(std::string_view home, const json::Value& patch,
                    const fsx::Ops& ops = fsx::SystemOps());

}  // namespace vantle::config
