// The style overview: the document's variables and themes and the names of the design-style
// archetypes. Read-only: it works on a copy of the tree.
#include "engine/engine.h"
#include "styles/styles.h"

namespace vantle::engine {

base::Result<json::Value> Engine::Style(const base::Context&, doc::Document& d) {
  const schema::Document tree = TRY(d.Tree());
  json::Value variables = tree.Root.Get("variables");
  if (!variables.IsObject()) variables = json::Value::Object();
  json::Value archetypes = json::Value::Array();
  for (const std::string& name : styles::Names()) archetypes.Push(name);
  return json::Value::Object({
      {"variables", variables},
      {"themes", tree.Root.Get("themes")},
      {"archetypes", archetypes},
  });
}

}  // namespace vantle::engine
