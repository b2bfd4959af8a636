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
  if (BaseURL.empty()) return readPiProvider(piHome(PiHome), PiProvider);
  if (APIKey.empty()) {
    return base::Fail("agent_base_url is set without agent_api_key in ~/.vantle/config.json");
  }
  agent::endpoint ep;
  std::string_view url = BaseURL;
  while (!url.empty() && url.back() == '/') url.remove_suffix(1);
  ep.url = std::string(url);
  ep.key = APIKey;
  ep.source = "config.json";
  if (!Models.empty()) {
    ep.models = Models;
  } else if (!Model.empty()) {
    ep.models.push_back(agent::Model{.ID = Model, .Name = Model});
  }
  return ep;
}

Status Builtin::Probe(const base::Context& /*ctx*/) {
  Status st{.ID = ID(), .Name = Name()};
  auto ep = endpoint();
  if (!ep) {
    st.Detail = ep.error().Text();
    return st;
  }
  st.Models = ep->models;
  st.DefaultModel = !Model.empty() ? Model : (ep->models.empty() ? "" : ep->models.front().ID);
  if (st.DefaultModel.empty()) {
    st.Detail = ep->source + " lists no model; set agent_model in ~/.vantle/config.json.";
    return st;
  }
  std::string shown = shownURL(ep->url);
  if (shown.starts_with("https://")) shown.erase(0, 8);
  if (shown.starts_with("http://")) shown.erase(0, 7);
  st.Available = true;
  st.Detail = ep->source + " · " + shown;
  return st;
}

std::string Builtin::DefaultModel() const {
  if (!Model.empty()) return Model;
  auto ep = endpoint();
  if (!ep || ep->models.empty()) return "";
  return ep->models.front().ID;
}

}  // namespace vantle::agent
