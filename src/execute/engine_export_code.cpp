// Engine::ExportCode: the HTML code of nodes with their image assets embedded, so the code
// stands on its own.
#include <exception>

#include <fmt/format.h>

#include "base/gofmt.h"
#include "base/strings.h"
#include "execute/capture/asset_embed.h"
#include "execute/engine.h"
#include "execute/engine_render.h"
#include "execute/html/html_export.h"
#include "execute/run_views.h"
#include "layout/expand.h"

namespace vantle::execute {

base::Result<Code> Engine::ExportCode(const base::Context& ctx, doc::Document& d,
                                      const std::vector<std::string>& ids,
                                      std::string_view format) {
  if (format != "html-tailwind" && format != "html-css") {
    return base::Failf("unknown code format {}", base::Quote(format));
  }
  if (ids.empty()) return base::Fail("no nodes to export");
  runtimeState st;
  TRY(bareState(st, *this, ctx, d));
  // Refusals of the services are the caller's message as they stand; a fault anywhere else is
  // named after the ids.
  try {
    const layout::Boxes boxes = st.layout();
    const json::Value expanded = layout::Expand(st.tree);
    urlMap embed = embedder(st);
    std::string html = TRY(htmlExport(st, expanded, boxes, ids, format, {}, true, true,
                                      [&](const json::Value& node) { mapAssets(node, embed); }));
    return Code{std::move(html), std::move(st.out.warnings)};
  } catch (const std::exception& ex) {
    std::string joined;
    for (const std::string& id : ids) joined += (joined.empty() ? "" : ", ") + id;
    return base::Failf("export {}: {}", joined, ex.what());
  }
}

}  // namespace vantle::execute
