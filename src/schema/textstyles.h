// Named text styles: the root's "textStyles" table, the checks a style must pass, how a style
// reaches the text nodes that name it, and the renaming and detaching of a style across every
// use.
//
// A use is a "textStyle" member holding a style name, on any node (only text nodes take the
// style's look), on an instance, or on an override object in an instance's "descendants". An
// override whose "textStyle" is null names no style and hides the style of the component's own
// node.
#pragma once

#include <array>
#include <string_view>

#include "base/error.h"
#include "json/value.h"
#include "schema/document.h"

namespace vantle::schema {

// Wrapped by every validation and rename error, whose texts all begin "invalid text style: ".
inline const base::Error ErrBadTextStyle{"invalid text style"};

// The properties a style may set, in the order they are applied and listed in messages.
inline constexpr std::array<std::string_view, 8> TextStyleProps = {
    "fontFamily", "fontSize",      "fontWeight", "fontStyle",
    "lineHeight", "letterSpacing", "underline",  "strikethrough",
};

// What each property of TextStyleProps takes, in the same order, as messages word it. Only a
// number passes for "letterSpacing": the script side turns em, % and px strings into pixels
// before it validates, which is why the phrase names strings.
inline constexpr std::array<std::string_view, 8> textStyleTypes = {
    R"(a string ("Inter"))",
    "a number in px (16)",
    R"(a number (600) or a string ("600"))",
    R"(a string ("italic"))",
    "a number, a ratio of the font size (1.5)",
    R"(a number in px (-0.32) or a string in em, % or px ("-0.02em"))",
    "true or false",
    "true or false",
};

// The root's "textStyles" object, or null when it is absent or not an object.
json::Value TextStyles(const Document& doc);

// Sets every style of styles over the current table (over an empty one with replace), a given
// name replacing the old style whole. A table left empty is removed from the root rather than
// written as {}. Styles are not checked here: callers validate each one first.
void SetTextStyles(Document& doc, const json::Value& styles, bool replace);

// Checks one style, stopping at the first problem: the name (not blank, not beginning with
// "$"), that def is an object, and then its keys in ascending byte order: each must be one of
// TextStyleProps holding a value of its kind or a variable reference ("$" and a name). Errors
// wrap ErrBadTextStyle.
base::Status ValidateTextStyle(std::string_view name, const json::Value& def);

// Writes the style's properties into every use of name and drops the reference; returns the
// number of uses. A use keeps the values it sets itself and those it already inherits from
// the component behind it; a use whose component has a style of its own gets "textStyle" null
// so that style does not come back through the instance. A use that is not text (by its own
// type, or its component's for an instance) only loses the reference. The style stays in the
// table; a missing style leaves the uses with only their references dropped.
int DetachTextStyle(Document& doc, std::string_view name);

// Renames the style from to to and points every use at the new name; returns the number of
// uses. Fails, changing nothing, when from does not exist, when to already exists, or when the
// style does not validate under the new name. Renaming a style to its own name returns 0.
base::Result<int> RenameTextStyle(Document& doc, std::string_view from, std::string_view to);

// Gives a text node that names a style of styles every property of the style that the node
// does not set (or sets to null), as a copy. The node keeps its "textStyle". Anything else is
// left alone. The variable resolver calls it on each node before resolving its values, so
// references inside a style resolve like the node's own.
void applyTextStyle(json::Value node, const json::Value& styles);

}  // namespace vantle::schema
