// The CSS of a node's effects: shadows, layer blurs and background blurs.
#pragma once

#include <vector>

#include "execute/paint/markup.h"
// Declares the record effectDecls of shapeEffectDecls; it must be seen before the function
// below takes the name (see there).
#include "execute/shapes/shapes.h"
#include "json/value.h"

namespace vantle::execute {

// The declarations of an "effect" value (one effect object or a list; disabled ones skipped):
// a "backdrop-filter" per background blur, in effect order and at once; then one "box-shadow"
// with every shadow (inner ones inset) and one "filter" with every layer blur.
//
// shapes.h names the result record of shapeEffectDecls effectDecls too. This function hides that
// type name wherever both are seen, so such code names the record `struct effectDecls` or uses
// `auto`.
std::vector<decl> effectDecls(const json::Value& effect);

}  // namespace vantle::execute
