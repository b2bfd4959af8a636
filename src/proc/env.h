// The environment a child process gets. It is built explicitly for every child: by default the
// daemon's own environment, without the daemon's access token and the provider keys it reads,
// which reach a child only when its caller passes them on purpose.
#pragma once

#include <array>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vantle::proc {

// The variables that hold the daemon's secrets. A child inherits none of them unless its
// command keeps or sets it.
inline constexpr std::array<std::string_view, 8> kSecretNames = {
    "VANTLE_TOKEN",        "GEMINI_API_KEY",  "GOOGLE_API_KEY",     "OPENAI_API_KEY",
    "UNSPLASH_ACCESS_KEY", "RECRAFT_API_KEY", "OPENROUTER_API_KEY", "ANTHROPIC_API_KEY",
};

bool IsSecretName(std::string_view name);

// A recipe for a child's environment, applied to a base list of "NAME=value" entries when the
// child starts.
class Env {
 public:
  // Whether the child starts from the daemon's environment (the default) or from nothing.
  void Inherit(bool on) { inherit_ = on; }
  bool Inherits() const { return inherit_; }

  // Lets the daemon's own value of a secret (one of kSecretNames) through to the child. Names
  // that are not secrets are always inherited, so keeping them changes nothing.
  void Keep(std::string_view name);

  // Adds or replaces a variable; a later Set of the same name wins. An explicit Set passes
  // even a secret name.
  void Set(std::string_view name, std::string_view value);

  // Removes a variable, whether inherited or set earlier.
  void Unset(std::string_view name);

  // The child's environment from base: the inherited entries (none when Inherit(false)) minus
  // the secrets not kept, then every Set and Unset in the order they were made. Each name
  // appears once; where base repeats a name its last entry counts. Entries without "=" are
  // dropped.
  std::vector<std::string> Build(std::span<const std::string> base) const;

  // Build over the daemon's current environment, with the daemon's search path (SearchPath)
  // as PATH.
  std::vector<std::string> Build() const;

 private:
  struct Change {
    std::string name;
    std::string value;
    bool unset = false;
  };
  bool inherit_ = true;
  std::vector<std::string> kept_;
  std::vector<Change> changes_;
};

// The daemon's current environment as "NAME=value" entries.
std::vector<std::string> CurrentEnviron();

}  // namespace vantle::proc
