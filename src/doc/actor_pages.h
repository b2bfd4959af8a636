// Each actor's page and screens. Several actors work on one open document at once: the person
// at the canvas views one page, each agent session works on a page of its own, and an agent
// marks the screens it is still building with "placeholder": true. The open document keeps,
// outside the saved file, the viewed page, each agent's page (a run that names no page lands
// there) and the screens each actor's last run touched, so that the placeholder flags it no
// longer needs can be cleared when its session stops running. The operations are methods of
// Document (document.h); this header holds what undo and redo use to name the pages they
// changed.
#pragma once

#include <string>
#include <vector>

#include "json/value.h"

namespace vantle::doc {

// The ids of the pages of after (in its order) that are new or whose content differs from the
// page of that id in before. Pages that after lacks are not listed; an id that is not text
// counts as "".
std::vector<std::string> changedPages(const json::Value& before, const json::Value& after);

}  // namespace vantle::doc
