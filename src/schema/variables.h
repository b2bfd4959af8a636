// Variables and themes: named values shared across a document, and their resolution for a
// chosen theme.
//
// The root's "variables" maps a name to a definition {"type", "value"}. A definition's "value"
// is the value itself, or a list of themed entries {"value", "theme"} where "theme" maps axis
// names to the axis value for which the entry holds ({"mode": "dark"}); the first entry doubles
// as the default. Any string in the tree that begins with "$" refers to the variable named by
// the rest of it. The root's "themes" (axis name to the list of its values) is kept for the
// editors; resolution never reads it.
//
// The stored tree keeps its references: resolution works only on copies made for reading
// (layout, export, reads that ask for resolved values).
#pragma once

#include <map>
#include <string>

#include "json/value.h"
#include "schema/document.h"

namespace vantle::schema {

// The chosen value of each theme axis for one resolution. An axis it lacks reads as "", so an
// empty selection and no selection resolve alike: every themed variable takes its first entry.
using ThemeSelection = std::map<std::string, std::string, std::less<>>;

// The root's "variables" object, live. A root without one (or with one of another kind) gets a
// new empty object, stored and returned, so the caller can add to it.
json::Value Variables(Document& doc);

// Sets every variable of vars over the document's variables, a given name replacing the old
// definition. With replace the document's variables become vars itself, dropping the others.
void SetVariables(Document& doc, const json::Value& vars, bool replace);

// One resolution: the document's variables and text styles, read in place, and a theme
// selection. It must not outlive a change of the tree it was made for.
struct ResolvedVariables {
  json::Value vars;      // the root's "variables" object itself
  json::Value styles;    // the root's "textStyles" object itself, or null
  ThemeSelection theme;  // the active selection (empty for none)

  // The value a reference stands for; any other value, and a reference to a name that is not
  // defined (or whose definition is not an object), unchanged. The variable's value is
  // returned as stored, never resolved again: references do not chain, so they cannot loop.
  json::Value Resolve(const json::Value& v) const;

  // Resolves the node and every object inside it in place: a text node first takes the
  // properties of its text style that it lacks, then every member is resolved (strings through
  // Resolve, lists as new lists of resolved elements, objects in place). References copied in
  // from a style resolve in the same pass.
  void ResolveTreeInPlace(json::Value node) const;
};

// A resolver for the document and the selection. Gives the root an empty "variables" object
// when it lacks one.
ResolvedVariables NewResolver(const Document& doc, ThemeSelection activeTheme = {});

// A resolved structural copy of node; node itself is left as it is.
json::Value ResolveTree(const Document& doc, const json::Value& node, ThemeSelection theme = {});

}  // namespace vantle::schema
