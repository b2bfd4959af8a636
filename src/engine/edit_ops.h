// Structured edits: the canvas, the Figma import and the variant arrangement describe a change
// as a list of EditOp records. The list compiles into one script against the design API, so it
// runs as one script run: one undo step that applies completely or not at all.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "json/value.h"

namespace vantle::doc {
class Document;
}
namespace vantle::execute {
class Engine;
}

namespace vantle::engine {

// Wrapped by every failure of an edit list, compile or run; the edit route answers it with 400.
inline const base::Error ErrBadEdit{"invalid edit"};

// The rename of one text style. Both members are always written.
struct StyleRename {
  std::string From = {};
  std::string To = {};

  json::Value ToJSON() const;  // {"from", "to"}
  static base::Result<StyleRename> FromJSON(const json::Value& v);
};

// One structured edit. Every member but "op" is left out of the JSON form when empty.
//
// ID and Parent hold a node id, an instance path, or "$N": the id made by the N-th operation
// of the list that makes ids (insert, copy and detach), counted from 0.
struct EditOp {
  std::string Op = {};  // insert, update, move, copy, delete, detach, variables, textStyles
  std::string ID = {};
  std::string Parent = {};
  std::optional<int64_t> Index = {};  // none: not given (distinct from 0)
  json::Value Props = {};             // object: properties (update) or overrides (copy)
  json::Value Node = {};              // object: the node to insert
  json::Value Variables = {};         // object: name to definition, null deletes
  json::Value TextStyles = {};        // object: name to definition, null deletes
  std::optional<StyleRename> Rename = {};

  json::Value ToJSON() const;
  // Fails, wrapping ErrBadEdit, when a member has the wrong JSON type.
  static base::Result<EditOp> FromJSON(const json::Value& v);
};

// The answer of an edit list.
struct EditResult {
  std::vector<std::string> IDs = {};       // made ids in operation order; written as [] when none
  std::vector<std::string> Warnings = {};  // left out when empty

  json::Value ToJSON() const;
  static base::Result<EditResult> FromJSON(const json::Value& v);
};

// Compiles ops into one script that prints the JSON array of the made ids. Pure.
base::Result<std::string> editSnippet(const std::vector<EditOp>& ops);

// The error text of a failed run as the caller should see it: the interpreter's decoration
// around a design API error removed, the API's own message kept whole.
std::string readable(std::string_view text);

// Compiles ops and runs them on d as actor on page ("" = the actor's current page), as one
// undo step. A compile error comes back unchanged; a failed run as "invalid edit: <readable
// text>", carrying the run's warnings as an EditResult detail (base::As<EditResult>) without
// ids. Canvas edits (actor "user") get no layout warnings.
base::Result<EditResult> runEdits(execute::Engine& exec, const base::Context& ctx,
                                  doc::Document& d, std::string_view actor, std::string_view page,
                                  const std::vector<EditOp>& ops);

}  // namespace vantle::engine
