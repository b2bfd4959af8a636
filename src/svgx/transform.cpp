/*
 * Turns an SVG transform list into one affine matrix and classifies such matrices. ParseTransform
 * cuts one function at a time off the front of the list, reads its arguments with readDecimal, has
 * transformOf build the matrix for that function and multiplies it onto a running product. The
 * first failure ends the walk, and the error quotes the whole list, not just the part still
 * unread.
 */
#include "svgx/transform.h"

#include <cmath>
#include <numbers>
#include <vector>

#include <fmt/format.h>

#include "base/gofmt.h"
#include "base/strings.h"
#include "base/utf8.h"
#include "svgx/geometry.h"

namespace vantle::svgx {

namespace {

constexpr std::string_view kListSeparators = ", \t\n";

std::string_view trimLeft(std::string_view s, std::string_view set) {
  size_t a = s.find_first_not_of(set);
  return a == std::string_view::npos ? std::string_view() : s.substr(a);
}

std::string_view trimAny(std::string_view s, std::string_view set) {
  s = trimLeft(s, set);
  size_t b = s.find_last_not_of(set);
  return b == std::string_view::npos ? std::string_view() : s.substr(0, b + 1);
}

// s without its leading white space (base::IsSpace; an invalid byte is no space). Only the
// front is looked at, so that stepping through a long list costs no walk of what is left.
std::string_view trimLeftSpace(std::string_view s) {
  size_t i = 0;
  while (i < s.size()) {
    // Where char is signed, a byte of 0x80 or more would be negative and pass the ASCII test below
    // without this cast.
    const auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      if (!base::IsSpace(c)) break;
      ++i;
      continue;
    }
    const base::utf8::Decoded d = base::utf8::Decode(s, i);
    if (!base::utf8::IsValidAt(d) || !base::IsSpace(d.rune)) break;
    i += d.size;
  }
  return s.substr(i);
}

double radians(double degrees) { return degrees * std::numbers::pi / 180; }

bool finite(const Matrix& m) {
  return std::isfinite(m.A) && std::isfinite(m.B) && std::isfinite(m.C) && std::isfinite(m.D) &&
         std::isfinite(m.E) && std::isfinite(m.F);
}

}  // namespace

Matrix Matrix::mul(const Matrix& n) const {
  return Matrix{
      A * n.A + C * n.B,       B * n.A + D * n.B,       A * n.C + C * n.D,
      B * n.C + D * n.D,       A * n.E + C * n.F + E,   B * n.E + D * n.F + F,
  };
}

// The tolerance is relative for scales above 1 and absolute below, which absorbs the rounding of
// sines and cosines. A mirror image passes because only lengths and the right angle are tested.
// skewX(10) fails: its axes have lengths 1 and about 1.015.
std::pair<double, bool> Matrix::Similarity() const {
  const double sx = std::hypot(A, B);
  const double sy = std::hypot(C, D);
  const bool similar = std::abs(sx - sy) <= 1e-9 * std::max(1.0, sx) &&
                       std::abs(A * C + B * D) <= 1e-9 * std::max(1.0, sx * sy);
  return {sx, similar};
}

// The zeros are compared exactly, so rotate(360) does not count as aligned: its computed sine is
// tiny but not 0.
bool Matrix::AxisAligned() const { return B == 0 && C == 0 && A > 0 && D > 0; }

// Names are case-sensitive. translate, scale and rotate ignore surplus arguments, while matrix,
// skewX and skewY insist on their exact count.
base::Result<Matrix> transformOf(std::string_view name, const std::vector<double>& args) {
  const size_t n = args.size();
  auto unsupported = [&] { return base::Failf("unsupported {}({} args)", name, n); };
  if (name == "matrix") {
    if (n != 6) return unsupported();
    return Matrix{args[0], args[1], args[2], args[3], args[4], args[5]};
  }
  if (name == "translate") {
    if (n < 1) return unsupported();
    return Matrix{1, 0, 0, 1, args[0], n > 1 ? args[1] : 0};
  }
  if (name == "scale") {
    if (n < 1) return unsupported();
    // A missing second factor repeats the first, unlike translate, where a missing second value is
    // 0.
    return Matrix{args[0], 0, 0, n > 1 ? args[1] : args[0], 0, 0};
  }
  if (name == "rotate") {
    if (n < 1) return unsupported();
    const double a = radians(args[0]);
    const double cx = n > 1 ? args[1] : 0, cy = n > 2 ? args[2] : 0;
    const Matrix turn{std::cos(a), std::sin(a), -std::sin(a), std::cos(a), 0, 0};
    // Read from right to left: the centre moves to the origin, the turn happens there, and the
    // centre moves back.
    return Matrix{1, 0, 0, 1, cx, cy}.mul(turn).mul(Matrix{1, 0, 0, 1, -cx, -cy});
  }
  if (name == "skewX") {
    if (n != 1) return unsupported();
    return Matrix{1, 0, std::tan(radians(args[0])), 1, 0, 0};
  }
  if (name == "skewY") {
    if (n != 1) return unsupported();
    return Matrix{1, std::tan(radians(args[0])), 0, 1, 0, 0};
  }
  return unsupported();
}

base::Result<Matrix> ParseTransform(std::string_view list) {
  auto bad = [&] { return base::Failf("bad transform {}", base::Quote(list)); };
  auto badBecause = [&](const base::Error& cause) {
    return base::Fail(base::Errorw(cause, "bad transform {}: {}", base::Quote(list), cause.Text()));
  };
  std::string_view rest = base::TrimSpace(list);
  // A default Matrix is all zeros and would wipe out each product, so the start has to be the
  // identity.
  Matrix m = identity;
  while (!rest.empty()) {
    const size_t open = rest.find('(');
    const size_t close = rest.find(')');
    // Catches trailing text without parentheses as well as a stray ")" ahead of the first "(".
    if (open == std::string_view::npos || close == std::string_view::npos || close < open) {
      return bad();
    }
    const std::string_view name = base::TrimSpace(trimAny(rest.substr(0, open), kListSeparators));
    std::vector<double> args;
    std::string_view inside = rest.substr(open + 1, close - open - 1);
    while (!inside.empty()) {
      const size_t cut = inside.find_first_of(kListSeparators);
      const std::string_view piece = inside.substr(0, cut);
      inside = cut == std::string_view::npos ? std::string_view() : inside.substr(cut + 1);
      // Adjacent separators leave empty pieces, so "10,,20" reads as two arguments.
      if (piece.empty()) continue;
      auto v = readDecimal(piece);
      if (!v) return badBecause(v.error());
      args.push_back(*v);
    }
    auto t = transformOf(name, args);
    if (!t) return badBecause(t.error());
    // Multiplying on the right makes later functions act first: "translate(10,20) scale(2)" sends
    // (1,1) to (2,2) and then to (12,22).
    m = m.mul(*t);
    // Values that are each in range can still multiply past it; such a matrix would write
    // infinities into whatever it is applied to.
    if (!finite(m)) return badBecause(base::Error("matrix out of range"));
    // What is left ends where the trimmed list ends, so only its front needs trimming.
    rest = trimLeftSpace(trimLeft(rest.substr(close + 1), kListSeparators));
  }
  return m;
}

}  // namespace vantle::svgx
