// The colour behind a page on the canvas: what an export of a layer sits on and what the
// design checks read text against.
#pragma once

#include <string>
#include <string_view>

#include "schema/document.h"

namespace vantle::execute {

// The colour behind a page that names none.
inline constexpr std::string_view defaultCanvasColor = "#0A0A0C";

// The background of the page of tree that holds id (for "document", and for an id no page
// holds, the active page for page, a run's page): its "background" text when not empty, else
// defaultCanvasColor.
std::string canvasColor(const schema::Document& tree, std::string_view page, std::string_view id);

}  // namespace vantle::execute
