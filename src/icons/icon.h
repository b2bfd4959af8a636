// One icon of an icon set and its standalone SVG element.
#pragma once

#include <map>
#include <string>
#include <string_view>

namespace vantle::icons {

struct Icon {
  std::string Library = {};  // the key of the set the icon came from
  std::string Name = {};     // the icon's stored name
  std::string Variant = {};  // the variant it was found in
  // The attributes of the icon's root svg element, by name (so always in ascending order).
  std::map<std::string, std::string, std::less<>> Attrs = {};
  std::string Body = {};        // the markup inside the root element
  std::string BrandColor = {};  // the brand colour of a brand icon; empty for others

  // One standalone svg element: the namespace, Attrs in name order, fill="currentColor" when
  // Attrs has no fill, the size in shortest decimal form, then, for a non-empty color, a color
  // attribute and a style setting the CSS colour, then extra (attribute text) after a blank,
  // then Body and the end tag. Attribute values and the colour have "&", "<" and '"' escaped;
  // extra is written as it is.
  std::string SVG(std::string_view color, std::string_view extra, double width,
                  double height) const;

  friend bool operator==(const Icon&, const Icon&) = default;
};

}  // namespace vantle::icons
