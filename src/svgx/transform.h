// SVG transforms as one 2D affine matrix, and path data rewritten through such a matrix.
//
// Transform baking reads a node's transform list with ParseTransform, asks the matrix whether
// it keeps shapes similar (Similarity) or only scales and moves them (AxisAligned), and then
// folds it into the path data with TransformPath. Everything here is a pure function.
#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "base/error.h"

namespace vantle::svgx {

// A point (x, y) maps to (A·x + C·y + E, B·x + D·y + F): (A, B) is the image of the x axis,
// (C, D) that of the y axis, (E, F) the translation.
struct Matrix {
  double A = 0, B = 0, C = 0, D = 0, E = 0, F = 0;

  std::pair<double, double> apply(double x, double y) const {
    return {A * x + C * y + E, B * x + D * y + F};
  }
  // The matrix that applies n first and this one after it.
  Matrix mul(const Matrix& n) const;
  // (scale of the x axis, similar): similar when both axes keep one length and stay at a right
  // angle, so a uniform scale with a rotation and possibly a mirror image.
  std::pair<double, bool> Similarity() const;
  // Only positive scales and a translation: no rotation, skew or flip.
  bool AxisAligned() const;

  friend bool operator==(const Matrix&, const Matrix&) = default;
};

// An SVG transform list ("translate(10,20) scale(2)") as one matrix; the functions act on
// points from right to left. An empty or blank list is the identity. Errors:
// "bad transform <list>", "bad transform <list>: <cause>".
base::Result<Matrix> ParseTransform(std::string_view list);

// Path data rewritten through m in absolute commands (M, L, C, Q, Z), each coordinate rounded
// to three decimals: "m10 10 h5" through translate(1,2) gives "M11,12 L16,12". Arcs become
// cubic curves. Fails with the path reader's error, or "path data <d>: coordinate out of range"
// when a coordinate would not be a finite number.
base::Result<std::string> TransformPath(std::string_view d, const Matrix& m);

}  // namespace vantle::svgx
