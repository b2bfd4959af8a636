// Components and their instances.
//
// Any node can serve as a component. An instance is a node of type "ref" whose "ref" names its
// component; it stores only its own members, the property values it gives ("properties") and
// overrides of single descendants ("descendants", override key to override object). What an
// instance shows is computed on demand by ExpandRef and never written back to the tree.
//
// Inside an expanded instance a layer is addressed by an instance path: the instance's id
// followed, for each level below it, by "/" and the id (or the name) of a child at that level.
//
// Variants (component sets and swapping an instance between their members) are in variants.h.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "base/error.h"
#include "json/value.h"
#include "schema/document.h"
#include "schema/node.h"  // RefNode

namespace vantle::schema {

// The component an instance names: its "ref" string, "" when missing or not a string.
std::string ComponentID(const json::Value& node);

// The instance's live "descendants" object (its overrides), or null when it is missing or not
// an object.
json::Value Descendants(const json::Value& node);

// Whether the node is a component set: its "componentSet" is the boolean true. The children
// of a set are its variants.
bool ComponentSet(const json::Value& node);

// Whether an override key names this node: the key equals the node's (non-empty) id, equals
// its non-empty name, or ends with "/" followed by its id. Paths thus match by their last id
// only, while a key holding a name must match the whole name.
bool OverrideKeyMatches(std::string_view key, const json::Value& node);

// The property definitions that apply to a component: the "properties" object of the
// component set holding it when there is one, else of the component itself. Null when the
// component does not exist or the object is missing.
json::Value PropertyDefs(const Document& doc, std::string_view componentID);

// Expansion works on copies, but overrides that replace a layer may hold layers that other
// keys replace again. A layer inside a replacement is never matched against a key that
// produced one of the replacements around it, so expansion always ends; these bounds turn a
// document whose overrides would still multiply without measure into an error.
inline constexpr int kMaxReplacementDepth = 64;        // replacements nested in replacements
inline constexpr size_t kMaxReplacedObjects = 250000;  // objects copied from replacing overrides

// The error of an expansion that passes one of the bounds above; the message names the
// instance: `expand instance "i1": instance overrides nest replacements too deeply`.
inline const base::Error ErrOverridesTooDeep{"instance overrides nest replacements too deeply"};
inline const base::Error ErrOverridesTooLarge{"instance overrides replace too many layers"};

// What an instance shows: a structural copy of its component with the instance's property
// values applied through the "bind" members of the component's layers, then its overrides
// applied, then the instance's own members laid over the copy's top level (all but "ref",
// "type", "children", "properties" and "descendants"); "properties" is dropped, "id" becomes
// instancePath and "__instanceOf" the component id. Instances inside the component stay
// unexpanded "ref" nodes. When the component does not exist the result is a structural copy of
// the instance node itself, unchanged. Members taken from the instance, from merging overrides
// and from property values share their values with the tree: treat the result as read-only or
// deep-copy it before changing it.
base::Result<json::Value> ExpandRef(const Document& doc, const json::Value& refNode,
                                    std::string_view instancePath);

// The node a path names. A path without "/" is a node id: an instance gives its expansion,
// any other node itself (the live node). A longer path starts at an instance and descends
// through expanded copies, one child (by id or name) per segment; a nested instance is expanded
// on the way through and returned as its stored "ref" node when the path ends at it.
// instancePath is the path as given.
struct Resolved {
  json::Value node;
  std::string instancePath;
};
// Errors: `node "x" not found`; `path "x/y" uses '/' but "x" is not a component instance; use
// the node's own id instead`; `path "i/y": "y" not found inside instance "i"`; or an expansion
// error (see ExpandRef).
base::Result<Resolved> ResolvePath(const Document& doc, std::string_view path);

// Stores an override of one layer of an instance. descendantPath is the part of an instance
// path after the instance's id; it is turned into a key of ids by following it (by id or name)
// through the component, or kept as given when that fails. An override with "type" replaces
// whatever the key held; any other is merged into the stored one, where a null "reactions" or
// "flowStart" removes that member. An override left empty is removed, and so is "descendants"
// when nothing is left in it.
void SetInstanceOverride(const Document& doc, json::Value refNode, std::string_view descendantPath,
                         const json::Value& override);

}  // namespace vantle::schema
