/*
 * Draws the requested nodes one after another with a single writer, then joins the bodies into one
 * text and pretty-prints it. The font set is filled in the same loop, because the links go into
 * the head, which is assembled after the last node.
 */
#include "execute/html/html_export.h"

#include "base/strings.h"
#include "execute/html/code_page.h"
#include "execute/html/html_format.h"
#include "execute/html/html_writer.h"
#include "execute/paint/node_facts.h"
#include "layout/measure.h"
#include "render/fonts.h"

namespace vantle::execute {

base::Result<std::string> htmlExport(const nodeSource& source, const layout::Boxes& boxes,
                                     const std::vector<std::string>& ids, std::string_view format,
                                     bool scaffold, bool names, bool webFonts,
                                     const prepareStep& prepare,
                                     std::vector<std::string>& warnings) {
  htmlWriter w{.tailwind = format == "html-tailwind", .layerNames = names, .boxes = boxes};
  render::FontSet fonts;
  std::vector<std::string> bodies;
  bodies.reserve(ids.size());
  for (const std::string& id : ids) {
    // A refusal returns from here, so the writer's warnings gathered up to then do not reach the
    // caller.
    json::Value node = TRY(source(id));
    // An empty std::function throws when called, hence the test. The step runs before both font
    // collection and drawing so that they see the same prepared node.
    if (prepare) prepare(node);
    collectFonts(node, fonts);
    bodies.push_back(w.node(node, json::Value(), 0));
  }
  for (std::string& warning : w.warnings) warnings.push_back(std::move(warning));
  std::string links;
  // Puts adjacent link tags on separate lines; no break is added after the last one.
  if (webFonts) links = base::ReplaceAll(fonts.Links(), "><link", ">\n<link");
  return formatHTML(assembleHTML(format, bodies, scaffold, links));
}

void collectFonts(const json::Value& node, render::FontSet& fonts) {
  if (!node.IsObject() || !exportable(node)) return;
  const json::Value* type = node.Find("type");
  if (type != nullptr && type->IsString() && type->AsString() == "text") {
    fonts.Add(layout::TextStyleOf(node));
  }
  const json::Value* kids = node.Find("children");
  if (kids == nullptr || !kids->IsArray()) return;
  const json::Value held = *kids;
  for (const json::Value& k : held.Items()) collectFonts(k, fonts);
}

}  // namespace vantle::execute
