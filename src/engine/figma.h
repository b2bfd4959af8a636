// Figma import into an open document: the answer record, its named error, and the pure steps
// of the import (moving the top-level nodes, and putting stored image addresses in place of
// the converter's placeholders). ImportFigma itself is a member of ProjectService (figma.cpp).
#pragma once

#include <map>
#include <string>
#include <vector>

#include "base/error.h"
#include "json/value.h"

namespace vantle::engine {

// A file or selection with nothing to import. Distinct from figma::ErrNotFigma: the import
// wraps this one and only prints the reader's text after it.
inline const base::Error ErrNotFigma{"not a Figma file or selection"};

// The horizontal distance between a page's existing content and an import placed beside it.
inline constexpr double figmaGap = 80;

// The address prefix of an image fill whose image is not stored yet; the image's hash follows.
inline constexpr std::string_view figmaImagePrefix = "figma-image:";

// The colour an image fill becomes when its image cannot be shown.
inline constexpr std::string_view figmaMissingImage = "#D9D9D9";

// The answer of an import. JSON {"layers", "pages", "ids", "warnings"}, "warnings" left out
// when empty.
struct FigmaImport {
  int Layers = 0;  // top-level nodes inserted, on the one page or on all new pages together
  int Pages = 0;   // new pages; 0 when the nodes went onto the current page
  std::vector<std::string> IDs = {};       // made ids, one per insert, in order
  std::vector<std::string> Warnings = {};  // conversion, then image storage, then edit run

  json::Value ToJSON() const;
};

// Moves each top-level node by (dx, dy): "x" and "y" become the moved values rounded to two
// decimals (a missing value counts as 0 and is written). Children stay: their positions are
// relative to their parent.
void shift(std::vector<json::Value>& nodes, double dx, double dy);

// Replaces image placeholders in nodes, at any depth: a paint map whose "url" is
// figmaImagePrefix + hash gets the stored address for the hash, or, when the address is empty
// or the hash unknown, is replaced as a whole by figmaMissingImage.
void resolveImages(std::vector<json::Value>& nodes,
                   const std::map<std::string, std::string>& addresses);

}  // namespace vantle::engine
