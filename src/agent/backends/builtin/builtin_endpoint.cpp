// The built-in agent's choice of service, key and models, its status and its default model.
#include <algorithm>
#include <string>
#include <string_view>

#include "agent/backends/builtin/builtin.h"

namespace vantle::agent {

std::string shownURL(std::string_view url) {
  url = url.substr(0, url.find_first_of("?#"));
  const size_t scheme = url.find("://");
  const size_t start = scheme == std::string_view::npos ? 0 : scheme + 3;
  const size_t end = std::min(url.find('/', start), url.size());
  const size_t at = url.substr(start, end - start).rfind('@');
  if (at == std::string_view::npos) return std::string(url);
  return std::string(url.substr(0, start)) + std::string(url.substr(start + at + 1));
}

base::Result<agent::endpoint> Builtin::endpoint() const {
  if (baseURL.empty()) return readPiProvider(agent::piHome(piHome), piProvider);
  if (apiKey.empty()) {
    return base::Fail("agent_base_url is set without agent_api_key in ~/.vantle/config.json");
  }
  agent::endpoint ep;
  std::string_view url = baseURL;
  while (!url.empty() && url.back() == '/') url.remove_suffix(1);
  ep.url = std::string(url);
  ep.key = apiKey;
  ep.source = "config.json";
  if (!models.empty()) {
    ep.models = models;
  } else if (!model.empty()) {
    ep.models.push_back(agent::Model{.id = model, .name = model});
  }
  return ep;
}

BackendStatus Builtin::Probe(const base::Context& /*ctx*/) {
  BackendStatus st{.id = ID(), .name = Name()};
  auto ep = endpoint();
  if (!ep) {
    st.detail = ep.error().Text();
    return st;
  }
  st.models = ep->models;
  st.defaultModel = !model.empty() ? model : (ep->models.empty() ? "" : ep->models.front().id);
  if (st.defaultModel.empty()) {
    st.detail = ep->source + " lists no model; set agent_model in ~/.vantle/config.json.";
    return st;
  }
  std::string shown = shownURL(ep->url);
  if (shown.starts_with("https://")) shown.erase(0, 8);
  if (shown.starts_with("http://")) shown.erase(0, 7);
  st.available = true;
  st.detail = ep->source + " · " + shown;
  return st;
}

std::string Builtin::DefaultModel() const {
  if (!model.empty()) return model;
  auto ep = endpoint();
  if (!ep || ep->models.empty()) return "";
  return ep->models.front().id;
}

}  // namespace vantle::agent
