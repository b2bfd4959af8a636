// The apply steps of generations: what a prepared generation changes in the caller's working
// tree before its edit commits. Image kinds point the target's image fill at the placeholder
// address (or override an instance child's fill); vector kinds mark the target frame as a
// placeholder. Only nodes are targets: the id "document" names no node here.
#pragma once

#include <string>
#include <string_view>

#include "base/error.h"
#include "schema/document.h"

namespace vantle::generate {

// Kinds "ai" and "stock": target is a node id or an instance path "instanceId/childId". The
// node's first image fill gets url (a fill object of type "image", else the first such entry
// of a fill list), else its fill becomes {"type": "image", "url": url}; for an instance path the
// child's override gets that fill. aspect gets the node's nearest aspect ratio ("" for an
// instance path). Errors: "node %q not found", "%q is not a component instance; instance paths
// look like instanceId/childId".
base::Status setImageFill(schema::Document& work, std::string_view target, std::string_view url,
                          std::string& aspect);

// Kinds "svg" and "vectorize-image": the frame gets "placeholder" true and aspect its aspect
// ratio. Errors: "frame %q not found", "Generate(%q) target must be a frame" (the kind).
base::Status setFramePlaceholder(schema::Document& work, std::string_view kind,
                                 std::string_view frame, std::string& aspect);

}  // namespace vantle::generate
