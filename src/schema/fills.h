// Walks over a node's paint: "fill" and "fills" each hold a fill object or a list of them
// (lists may nest). An image fill names its picture in "url": a path relative to the document,
// or a placeholder while the picture is still being generated.
#pragma once

#include <functional>
#include <string_view>

#include "json/value.h"

namespace vantle::schema {

// The beginning of a placeholder URL: the prefix followed by the pending generation's id.
inline constexpr std::string_view PendingURLPrefix = "vantle:pending-image-";

// Receives one live fill object.
using FillFunc = std::function<void(json::Value fill)>;

// Passes an object to fn; walks a list in order, nested lists included; ignores anything else.
void VisitFills(const json::Value& v, const FillFunc& fn);

// Every fill of the node: "fill", then "fills", then those of each instance override in
// "descendants" and of the objects in each override's own children list. The node's children
// are not walked.
void FillTargets(const json::Value& node, const FillFunc& fn);

// Points every fill whose "url" is from at to instead, in the node and everything below it.
void RewriteFillURLs(const json::Value& node, std::string_view from, std::string_view to);

// Removes the fills whose "url" is url from the node's "fill" and "fills" (a member left with
// nothing is removed) and from its instance overrides. The node's children are not walked.
void DropFillURL(json::Value node, std::string_view url);

// True for a placeholder URL of a pending generation.
bool IsPendingURL(std::string_view url);

}  // namespace vantle::schema
