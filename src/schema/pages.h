// Pages and the canvas.
//
// A document either has no pages, and then the root's "children" are its top-level layers (one
// implicit page with the reserved id "document", whose "background" and "prototype" sit on the
// root), or it has pages, and then every top-level entry is a page node whose children are that
// page's layers. The methods of Document declared in document.h hide the difference:
//
//   Pages()             the page nodes of the root's children, in order.
//   ActivePage(want)    want when it names a page; else the first page's id; "document" when
//                       there are no pages. Never fails: stale ids fall back to the first page.
//   Canvas(page)        the live top-level list of the page ActivePage(page) picks (the root's
//                       children for "document"); a new empty list when there is none.
//   CanvasLayers()      the top-level layers of every page in page order, with any stray
//                       top-level entry standing for itself; the root's live list without pages.
//   PageOf(id)          the id of the page holding the node (an instance path counts as its
//                       instance), "document" in a page-less document, "" when nowhere.
//   PageBackground(id)  the "background" string of the page ("document": the root), or "".
//   PagePrototype(id)   the "prototype" member of that page as it stands, null when none.
//   WrapIntoPage(name)  turns a page-less document's layers into its first page, moving the
//                       root's "background" and "prototype" onto it; with pages, the first page.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "base/error.h"
#include "json/value.h"
#include "schema/document.h"

namespace vantle::schema {

// The devices a page's prototype may be shown on; the first is the default.
inline constexpr std::array<std::string_view, 2> Devices = {"auto", "none"};

// The root members that belong to the implicit page and move into the first real page.
inline constexpr std::array<std::string_view, 2> pageKeys = {"background", "prototype"};

// Checks a page's "prototype" settings: an object whose only member is "device", one of
// Devices ("auto" when missing). Gives the device, or an error naming the refused value.
base::Result<std::string> ParsePrototype(const json::Value& v);

}  // namespace vantle::schema
