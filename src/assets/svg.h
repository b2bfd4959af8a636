// The parts of Inspect that read SVG and WebP, for the tests of this folder.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "assets/assets.h"
#include "assets/xml_reader.h"
#include "base/error.h"

namespace vantle::assets {

inline constexpr std::string_view svgNamespace = "http://www.w3.org/2000/svg";
inline constexpr std::string_view xhtmlNamespace = "http://www.w3.org/1999/xhtml";
inline constexpr std::string_view mathMLNamespace = "http://www.w3.org/1998/Math/MathML";
inline constexpr std::string_view inkscapeNamespace = "http://www.inkscape.org/namespaces/inkscape";
inline constexpr std::string_view sodipodiNamespace = "http://sodipodi.sourceforge.net/DTD/sodipodi-0.dtd";

// ErrUnsafeSVG wrapped with the formatted reason.
template <class... Args>
base::Error refuse(fmt::format_string<Args...> f, Args&&... args) {
  return base::Errorw(ErrUnsafeSVG, "{}: {}", ErrUnsafeSVG, fmt::format(f, std::forward<Args>(args)...));
}

// The size of a WebP file from the fixed offsets of its first chunk; ErrNotImage for a file
// too short, an unknown chunk or a bad signature.
base::Result<Info> webpSize(std::string_view data);

// Whether a DOCTYPE declaration (its text after "<!") names no outside DTD, or only one of the
// W3C's SVG DTDs.
bool knownDTD(std::string_view doctype);

// Reads an SVG file strictly and checks every token in document order (see svg_check.cpp).
base::Result<Info> inspectSVG(std::string_view data);

// One pass over the raw bytes before XML reading: refuses a tag with more than maxSVGAttrs
// "=" signs outside quotes.
base::Status checkSVGTags(std::string_view data);

// The checks of one start tag: namespaces, script elements, event handlers, links and
// animations of links.
base::Status checkSVGElement(const xmlName& name, const std::vector<xmlAttr>& attrs,
                             bool inMetadata);

// The size of an SVG from its root's attributes without a namespace.
base::Result<Info> svgSize(const std::vector<xmlAttr>& attrs);

// A length in pixels: a number with an optional "px"; anything else, or a number that is not
// finite and greater than 0, is 0.
double length(std::string_view s);

// True when CSS text loads something from outside the file: an @import, or a url() whose
// target is neither "#..." nor a "data:" address.
bool cssLoadsOutside(std::string_view css);

}  // namespace vantle::assets
