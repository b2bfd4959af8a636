/*
 * Resolves an icon node to its icon and picks the colour to draw it in.
 */
#include "execute/paint/icon_node.h"

#include "base/gofmt.h"
#include "execute/paint/paint.h"
#include "icons/lookup.h"
#include "schema/node.h"

namespace vantle::execute {

base::Result<icons::Icon> lookupIcon(const json::Value& node) {
  const json::Value name = node.Get("icon");
  // Checked before the lookup so that the error can name the node, which the lookup is not given.
  if (!name.IsString() || name.AsString().empty()) {
    return base::Failf("icon node {} has no icon name", base::Quote(schema::NodeName(node)));
  }
  return icons::Lookup(node.Get("library").AsString(), name.AsString(),
                       node.Get("weight").AsNumber());
}

std::string iconColor(const json::Value& node, const icons::Icon& icon) {
  // A fill that yields no colour, such as a disabled one, also falls back to the brand colour.
  if (std::string c = paintOf(node.Get("fill")).firstColor(); !c.empty()) return c;
  return icon.BrandColor;
}

}  // namespace vantle::execute
