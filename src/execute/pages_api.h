// The page logic of the design API.
//
// A document is flat (its layers sit right under the root, one implicit page "document" whose
// "background" and "prototype" live on the root) or paged (every child of the root is a page).
// GetPages and ShowPage are script globals; the other operations are the rules that inserting,
// moving, copying and deleting apply whenever a node is placed, a page is created, copied or
// deleted, or the root itself is updated. A refusal is returned as the error the calling API
// function raises into the snippet, so the whole run fails and nothing is committed.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "execute/paint/node_facts.h"
#include "execute/runtime.h"
#include "json/value.h"
#include "schema/document.h"

namespace vantle::doc {
class Document;
}

namespace vantle::execute {

// GetPages and ShowPage, in the order the design API defines them.
std::vector<apiFunction> pagesAPI();

// One record per page ({"id", "name", "frames", "active", "background"?, "prototype"?}); a flat
// document answers one record for its implicit page "document" named "Page 1".
json::Value getPages(const runtimeState& st);

// Remembers the page the snippet wants shown once the run commits ("document" or a page id).
// The run itself keeps working on its own page.
base::Status showPage(runtimeState& st, std::string_view pageID);

// The parent a node placed into parentPath goes under; the caller appends it to the parent's
// "children". child may be null (the caller only needs the parent). Placing a page into a flat
// document wraps the existing layers into a first page "Page 1"; placing any other node into
// "document" of a paged document lands on the run's active page.
base::Result<json::Value> container(runtimeState& st, std::string_view parentPath,
                                    const json::Value& child);

// A new page keeps the background it was given (checked), else takes the active page's.
base::Status inheritPageBackground(runtimeState& st, json::Value page);

// A page background is a solid "#rgb" or "#rrggbb" colour; null or missing passes.
base::Status checkPageBackground(const json::Value& v);

// Update(document, data): only "background" and "prototype", and only while there are no
// pages. Null removes a member.
base::Status updateRoot(runtimeState& st, const json::Value& data);

// Refuses to delete the only page, or a page whose components are used on other pages.
base::Status checkPageDelete(const runtimeState& st, const json::Value& page);

// After a page was copied (clone already has fresh ids): references inside the copy to nodes
// of the copied page are pointed at their copies; references elsewhere stay.
void remapCopiedPage(const json::Value& source, json::Value clone);

// Queues the "page" event for the page the snippet showed; nothing when it showed none.
void notifyShown(const runtimeState& st, doc::Document* d);

// The first page problem of work that was not among before, as an error; ok when there is
// none: a run may leave an existing misplacement alone but not add one.
base::Status pageGuard(const std::vector<std::string>& before, const schema::Document& work);
// The same with the working tree's problems already worked out.
base::Status pageGuard(const std::vector<std::string>& before,
                       const std::vector<std::string>& after);


// Every component reference of the subtree, once per occurrence: instances' "ref", instance
// property defaults and every text property value, also inside instance overrides.
void namedComponents(const json::Value& node, const std::function<void(const std::string&)>& fn);

// Rewrites the references of one node through ids (old id -> new id).
void remapIDs(json::Value node, const std::map<std::string, std::string, std::less<>>& ids);

// The value's JSON text as messages show it; "" when it has none.
std::string inJSON(const json::Value& v);

}  // namespace vantle::execute
