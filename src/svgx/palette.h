// Moving a drawing's colours onto a palette, so that a drawing made for a palette uses only its
// colours.
#pragma once

#include <string>
#include <vector>

#include "svgx/reader.h"

namespace vantle::svgx {

// Replaces every colour of the nodes (fills, strokes and every gradient stop) by the nearest
// palette colour in OKLab space, keeping the colour's own alpha as two more hexadecimal digits
// ("#EE111180"). Palette entries are colour texts ("#abc", "rgb(1 2 3)", "navy"); unreadable
// ones are skipped, and a palette with no readable entry changes nothing. Texts that are no
// colour ("none", "currentColor") stay. Changes the nodes and their gradient records in place:
// the caller must not share them with another thread during the call.
void SnapColors(std::vector<PathNode>& nodes, const std::vector<std::string>& palette);

}  // namespace vantle::svgx
