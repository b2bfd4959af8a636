/*
 * Exports a list of nodes as one formatted HTML text. Each id is resolved to a node copy,
 * prepared, scanned for fonts and drawn; the bodies are then assembled with the font links and
 * formatted. One writer and one font set are shared by all the nodes.
 */
#include "execute/html_export.h"

#include "base/strings.h"
#include "execute/capture_source.h"
#include "execute/engine.h"
#include "execute/html/code_page.h"
#include "execute/html/html_format.h"
#include "execute/html_writer.h"
#include "render/fonts.h"

namespace vantle::execute {

base::Result<std::string> htmlExport(runtimeState& st, const json::Value& expanded,
                                     const layout::Boxes& boxes,
                                     const std::vector<std::string>& ids, std::string_view format,
                                     const schema::ThemeSelection& theme, bool scaffold,
                                     bool names, const prepareStep& prepare) {
  htmlWriter w{.tailwind = format == "html-tailwind", .layerNames = names, .boxes = boxes};
  render::FontSet fonts;
  // One expansion for the theme serves every node; it leaves nothing for exportSource to
  // resolve.
  const json::Value themed = theme.empty() ? json::Value() : themedCanvas(st, theme);
  const json::Value& source = theme.empty() ? expanded : themed;
  std::vector<std::string> bodies;
  bodies.reserve(ids.size());
  for (const std::string& id : ids) {
    // A refused id ends the export here, so the bodies already drawn are dropped and their
    // warnings never reach st.
    json::Value node = TRY(exportSource(st, source, id));
    // Runs before the fonts are collected and the node is drawn, so both see its changes.
    if (prepare) prepare(node);
    collectFonts(node, fonts);
    bodies.push_back(w.node(node, json::Value(), 0));
  }
  for (std::string& warning : w.warnings) st.warn(std::move(warning));
  std::string links;
  if (st.engine != nullptr && st.engine->webFonts()) {
    links = base::ReplaceAll(fonts.Links(), "><link", ">\n<link");
  }
  return formatHTML(assembleHTML(format, bodies, scaffold, links));
}

}  // namespace vantle::execute
