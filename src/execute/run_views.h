// The lower libraries of execute over one run: the runtime makes the narrow view each check or
// writer takes (the working tree, the touched ids, the warnings, ...) from the run's state and
// calls it, so that none of them reaches back into the runtime.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "execute/capture/asset_embed.h"
#include "execute/capture/export_types.h"
#include "execute/html/html_export.h"
#include "execute/lint/design_lint.h"
#include "execute/lint/overlap.h"
#include "execute/proto/link_guard.h"
#include "execute/proto/prototype_data.h"
#include "execute/runtime.h"
#include "execute/shapes/group_refit.h"
#include "json/value.h"
#include "layout/box.h"
#include "schema/variables.h"

namespace vantle::execute {

// warnOverlaps and lintScreens (lint) over the run.
void warnOverlaps(runtimeState& st, const canvasLayers& layers);
void lintScreens(runtimeState& st, const canvasLayers& layers);

// linkGuard (proto) over the run's working tree, link warnings and warnings.
base::Status linkGuard(runtimeState& st, const linksBefore& before, linksBefore* seen = nullptr);
base::Status linkGuard(runtimeState& st, const linksBefore& before,
                       const std::vector<linkSite>& sites, linksBefore* seen = nullptr);

// Fills ans's hotspots, afterDelay, flowStart and names with the prototype data (proto) of the
// rendered node; reads st's working tree and nothing else of st.
void prototype(const runtimeState& st, Rendered& ans, const json::Value& node,
               const layout::Boxes& boxes);

// htmlExport (html) of the ids, each taken with exportSource for theme from expanded (its
// refusals are the result's error); the writer's warnings go to st's warnings and the font
// links follow the engine's web fonts.
base::Result<std::string> htmlExport(runtimeState& st, const json::Value& expanded,
                                     const layout::Boxes& boxes,
                                     const std::vector<std::string>& ids, std::string_view format,
                                     const schema::ThemeSelection& theme, bool scaffold,
                                     bool names, const prepareStep& prepare);

// normalizeGroups (shapes) over the run's working tree and touched ids, laid out by the run.
void normalizeGroups(runtimeState& st);
// The same for the groups already found (groupsTouched).
void normalizeGroups(runtimeState& st, const std::vector<touchedGroup>& groups);

// The embedding function of exports (asset_embed, capture): the data URL, or, when the asset
// cannot be read, the URL unchanged and the warning "image <url> was not embedded: <why>" on st.
urlMap embedder(runtimeState& st);

}  // namespace vantle::execute
