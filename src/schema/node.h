// Reading and writing the few members that every part of the system looks at on a node.
//
// A node is a generic JSON object in some "children" list. Members of the wrong kind read as
// missing, so a malformed tree never trips a reader.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "json/value.h"

namespace vantle::schema {

// Every node type a document may hold.
inline constexpr std::array<std::string_view, 18> NodeTypes = {
    "frame", "group",  "rectangle",  "ellipse", "line", "polygon", "path",   "text",    "note",
    "icon",  "script", "connection", "browser", "ref",  "prompt",  "context", "boolean", "page",
};

// True for one of NodeTypes (case matters: "Frame" is not a type).
bool IsNodeType(std::string_view type);

// The string value of "id", "type" or "name"; "" when missing or not a string.
// A member read as text ("" when missing or not text) or as a number (def when missing or not
// a number).
const std::string& StringMember(const json::Value& node, std::string_view key);
double NumberMember(const json::Value& node, std::string_view key, double def = 0);

std::string NodeID(const json::Value& node);
std::string NodeType(const json::Value& node);
std::string NodeName(const json::Value& node);

// The node's live "children" list, or a new empty list when it is missing or not a list.
json::Value NodeChildren(const json::Value& node);
// Stores kids as the node's "children".
void SetChildren(json::Value node, json::Value kids);

// Whether the node is a page / a component instance.
bool IsPage(const json::Value& node);
bool RefNode(const json::Value& node);

// The node's effective layout: its "layout" when that is a non-empty string, else "horizontal"
// for a frame (the default of frames) and "none" for every other type.
std::string Layout(const json::Value& node);

}  // namespace vantle::schema
