// Converting a parsed Figma file into document nodes: one list of top-level node maps per
// Figma page, with the image files that converted image fills use and one warning sentence
// per kind of loss.
//
// Figma keeps a file as a flat list of node changes that name their parent and their place
// among the siblings; Convert rebuilds the tree, splits it into pages and maps each Figma
// node to a document node (frames, groups, text, rectangles, ellipses, paths) or leaves it
// out and counts it. Only a file that yields no page at all fails.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include "base/error.h"
#include "figma/file.h"
#include "json/value.h"

namespace vantle::figma {

// One Figma page: its name and its top-level nodes, in Figma's order. The nodes are generic
// maps in the document's node form, without "id". Image fills carry the address
// "figma-image:" followed by the image's hash until the import stores the image.
struct Page {
  std::string Name;
  std::vector<json::Value> Nodes;
};

struct Result {
  // The canvases in order, then "Figma import" for nodes whose parent is not in the file.
  std::vector<Page> Pages;
  // The image files (by hash) that converted image fills use.
  std::map<std::string, std::string> Images;
  // One sentence per kind of loss, in the order in which each kind first occurred.
  std::vector<std::string> Warnings;
};

// The deepest nesting level converted (top-level nodes are level 0).
inline constexpr int maxConvertDepth = 64;
// The most layers converted.
inline constexpr int maxConvertNodes = 100000;
// Once a conversion has written this much path text, later vector layers get no outline:
// one blob may be named by any number of layers, so the text would otherwise multiply.
inline constexpr size_t maxConvertPathBytes = size_t{32} << 20;

// Fails with ErrNotFigma (wrapped: "it holds no layers") when no page results.
base::Result<Result> Convert(const File& file);

}  // namespace vantle::figma
