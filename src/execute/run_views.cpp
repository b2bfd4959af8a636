/*
 * Adapts the state of one run to the lint, link guard, prototype, export and group libraries. Most
 * wrappers build a small view or callback from the state and pass it to a function of the same
 * name, where the argument types select the library's overload. Results flow back through the
 * run's warnings, through the returned value or into the answer passed in.
 */
#include "execute/run_views.h"

#include <fmt/format.h>

#include "execute/engine.h"
#include "execute/run_capture.h"
#include "execute/shapes/group_refit.h"

namespace vantle::execute {

namespace {

// What the checks after a run see of st: its working tree, touched ids, warnings, the
// destinations the link guard warned about, the engine's measurer and the run's page.
lintView lintViewOf(runtimeState& st) {
  // The stopped callback holds st by reference, so the view must not outlive it. Without an engine
  // the measurer is null.
  return lintView{.tree = st.tree,
                  .touched = st.out.touched,
                  .warnings = st.out.warnings,
                  .linkWarned = st.book.linkWarned,
                  .measurer = st.in.engine ? &st.in.engine->Measurer() : nullptr,
                  .page = st.in.page,
                  .stopped = [&st] { return st.in.ctx.Done(); }};
}

// What the link guard sees of st.
guardView guardViewOf(runtimeState& st) {
  return guardView{.tree = st.tree, .linkWarned = st.book.linkWarned, .warnings = st.out.warnings};
}

}  // namespace

void warnOverlaps(runtimeState& st, const canvasLayers& layers) {
  // The view as first argument selects the lint overload, so this is not a call to itself.
  warnOverlaps(lintViewOf(st), layers);
}

void lintScreens(runtimeState& st, const canvasLayers& layers) {
  lintScreens(lintViewOf(st), layers);
}

base::Status linkGuard(runtimeState& st, const linksBefore& before, linksBefore* seen) {
  return linkGuard(guardViewOf(st), before, seen);
}

base::Status linkGuard(runtimeState& st, const linksBefore& before,
                       const std::vector<linkSite>& sites, linksBefore* seen) {
  return linkGuard(guardViewOf(st), before, sites, seen);
}

void prototype(const runtimeState& st, Rendered& ans, const json::Value& node,
               const layout::Boxes& boxes) {
  // Passing the tree in place of st selects the library's overload; its parts are then moved into
  // ans, replacing what those four members held.
  screenPrototype p = prototype(st.tree, node, boxes);
  ans.hotspots = std::move(p.hotspots);
  ans.afterDelay = std::move(p.afterDelay);
  ans.flowStart = std::move(p.flowStart);
  ans.names = std::move(p.names);
}

base::Result<std::string> htmlExport(runtimeState& st, const json::Value& expanded,
                                     const layout::Boxes& boxes,
                                     const std::vector<std::string>& ids, std::string_view format,
                                     const schema::ThemeSelection& theme, bool scaffold,
                                     bool names, const prepareStep& prepare) {
  // One expansion for the theme serves every node; it leaves nothing for exportSource to
  // resolve.
  const json::Value themed = theme.empty() ? json::Value() : themedCanvas(st, theme);
  // With an empty theme the caller's expansion is used and themed stays null. Both must live until
  // the export returns, because the callback below reads source by reference.
  const json::Value& source = theme.empty() ? expanded : themed;
  const bool webFonts = st.in.engine != nullptr && st.in.engine->webFonts();
  return htmlExport([&](const std::string& id) { return exportSource(st, source, id); }, boxes,
                    ids, format, scaffold, names, webFonts, prepare, st.out.warnings);
}

void normalizeGroups(runtimeState& st) {
  // Searches the tree as it is now, so ids touched later are not covered.
  normalizeGroups(st, groupsTouched(st.tree, st.out.touched));
}

void normalizeGroups(runtimeState& st, const std::vector<touchedGroup>& groups) {
  normalizeGroups(groups, [&st](const std::vector<json::Value>& layers) {
    return st.layoutLayers(layers);
  });
}

urlMap embedder(runtimeState& st) {
  return [&st](std::string_view url) -> std::string {
    // A run without a document has nothing to read assets from, so the URL is kept and no warning
    // is given.
    if (st.in.doc == nullptr) return std::string(url);
    auto data = embedAsset(*st.in.doc, url);
    if (data) return *data;
    st.warn(fmt::format("image {} was not embedded: {}", url, data.error().Text()));
    return std::string(url);
  };
}

}  // namespace vantle::execute
