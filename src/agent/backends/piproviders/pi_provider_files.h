// Reading the provider settings of the Pi coding agent from Pi's own folder ("models.json" and
// "auth.json"), so that the built-in agent can borrow a provider the user has already set up and
// the Pi backend can list Pi's models. Nothing named in these files is ever run: a key command
// ("!" value) is refused.
#pragma once

#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "agent/records.h"
#include "base/error.h"

namespace vantle::agent {

// One model of a Pi provider. {"id", "name", "input"}.
struct piModel {
  std::string id = {};
  std::string name = {};
  std::vector<std::string> input = {};  // kinds of input it takes: "text", "image", ...
};

// One provider of Pi's "models.json". {"baseUrl", "api", "apiKey", "headers", "models"}.
struct piProvider {
  std::string baseURL = {};
  std::string api = {};     // wire protocol; only "" and "openai-completions" are usable here
  std::string apiKey = {};  // a key, or references to environment variables
  std::map<std::string, std::string> headers = {};  // values may reference variables too
  std::vector<piModel> models = {};
};

// The providers of "models.json" by name; the map's order is the byte order of the names.
using piProviders = std::map<std::string, piProvider>;

// A chat-completions service as the built-in agent uses it, worked out afresh on every call.
// The key is a secret: it goes only into the request's "Authorization" header and is never
// logged, shown or stored.
struct endpoint {
  std::string url = {};  // base URL without trailing "/"
  std::string key = {};
  std::map<std::string, std::string> headers = {};  // extra request headers
  std::string source = {};  // where the settings came from: "config.json" or "Pi <provider>"
  std::vector<Model> models = {};
  std::set<std::string> textOnly = {};  // ids of the models that take no images
};

// Pi's folder: override when set; else $PI_CODING_AGENT_DIR when non-empty; else ".pi/agent" in
// the user's home folder.
std::string piHome(std::string_view override);

// The path of "models.json" in Pi's folder.
std::string piModelsPath(std::string_view folder);

// What readPiModels found.
struct piModels {
  piProviders providers = {};
  std::string path = {};  // the path of "models.json"
};

// The detail of readPiModels' parse errors, telling them from failures to read the file.
struct piParseError {};

// Reads "models.json" in folder. A read error is the file system's, unchanged (it names the
// path); a file that does not parse gives "parse Pi's models.json: %w" (carrying piParseError).
base::Result<piModels> readPiModels(std::string_view folder);

// The endpoint of the named provider, or, with no name, of the first usable provider in byte
// order of names. Errors tell the user which setting to change.
base::Result<endpoint> readPiProvider(std::string_view folder, std::string_view provider);

// The endpoint of one provider of models.json (read from modelsPath).
base::Result<endpoint> piEndpoint(std::string_view folder, std::string_view modelsPath,
                                  const piProviders& providers, std::string_view provider);

// The provider's key from "auth.json" in folder when its entry has "type" "api_key"; empty in
// every other case (no file, unreadable, unparsable, no entry, another type).
std::string piAuthKey(std::string_view folder, std::string_view provider);

// value with its environment references ("$NAME", "${NAME}") replaced by the daemon's
// environment (unset: empty). A value beginning with "!" is a key command and is refused.
base::Result<std::string> piValue(std::string_view value);

}  // namespace vantle::agent
