// The design tokens of a document as script globals: variables with their theme axes, and
// named text styles. They work on the run's working tree, so their changes are committed or
// dropped with the rest of the snippet; a call that fails leaves the tokens as they were.
//
//   SetVariables(variables, replace?)   GetVariables()      DeleteVariables(names)
//   SetTextStyles(styles, replace?)     GetTextStyles()     DeleteTextStyles(names)
//   RenameTextStyle(from, to)
#pragma once

#include <vector>

#include "base/error.h"
#include "execute/runtime.h"
#include "json/value.h"

namespace vantle::execute {

// The globals above, for the design API table.
std::vector<apiFunction> variablesAPI();

// Checks every definition, registers the theme axis values they name, then stores them; nothing
// changes unless all pass. replace: the variables become exactly these.
base::Status setVariables(runtimeState& st, const json::Value& vars, bool replace);
// {"variables", "themes"}; "themes" is null when the document has none.
json::Value getVariables(runtimeState& st);
// Removes the named variables (entries that are not text name ""); returns how many existed.
base::Result<int> deleteVariables(runtimeState& st, const json::Value& names);

// Converts the styles' letter spacing to pixels, validates each (in name order) and stores
// them over the current table, or as the whole table with replace.
base::Status setTextStyles(runtimeState& st, json::Value styles, bool replace);
// The document's text styles, or a new empty object when it has none.
json::Value getTextStyles(const runtimeState& st);
// Writes each named style's values onto the layers and overrides that use it, then removes the
// style; returns how many styles were removed.
base::Result<int> deleteTextStyles(runtimeState& st, const json::Value& names);
// Renames a style and every use; returns how many layers and overrides changed.
base::Result<int> renameTextStyle(runtimeState& st, std::string_view from, std::string_view to);

// For Insert and Update: warns when props names a text style the document lacks. The node keeps
// its reference either way.
void warnUnknownTextStyle(runtimeState& st, const json::Value& props);

}  // namespace vantle::execute
