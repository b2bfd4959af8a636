// Style sheets inside SVG markup and the cascade that gives each element one map of
// declarations: its attributes, then the matching rules by specificity and order, then its
// style attribute, with "!important" declarations above all normal ones.
//
// The selector language is small: a tag ("rect", "*" or none), "#id" and ".class" parts, and
// comma-separated lists of those. A selector with a combinator, a pseudo-class or an attribute
// test is dropped alone; an at-rule is dropped with its whole block. Nothing here fails. Only
// the component's files use it.
#pragma once

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <pugixml.hpp>

namespace vantle::svgx {

// One declaration: prop in lower case, value trimmed with "!important" removed.
struct cssDecl {
  std::string prop;
  std::string value;
  bool important = false;

  friend bool operator==(const cssDecl&, const cssDecl&) = default;
};

struct cssSelector {
  std::string tag;  // "", "*" or an element name
  std::string id;   // the last "#" part; "" when none
  int ids = 0;      // how many "#" parts
  std::vector<std::string> classes;

  // Whether el itself (never its ancestors) fits: the tag in any letter case, the id exactly,
  // and every class among the words of its class attribute.
  bool matches(const pugi::xml_node& el) const;
};

struct cssRule {
  cssSelector sel;
  // Shared by every selector of one block.
  std::shared_ptr<const std::vector<cssDecl>> decls;
  int order = 0;  // position among all rules of the document

  // Specificity order: fewer ids, then fewer classes, then no tag before a tag ("*" counts as
  // a tag), then the earlier rule.
  bool less(const cssRule& o) const;
};

// The rules of a style sheet, numbered from first.
std::vector<cssRule> parseCSS(std::string_view text, int first);
// One compound selector; nullopt for anything the selector language does not cover.
std::optional<cssSelector> parseSelector(std::string_view text);
// The declarations of a block or style attribute, in written order.
std::vector<cssDecl> parseDecls(std::string_view text);

// Lower-case property or attribute name -> value text. A name that is missing reads as "",
// which every reader of the map treats as not set.
class declMap {
 public:
  std::string_view get(std::string_view name) const;
  void set(std::string name, std::string value);
  size_t size() const { return entries_.size(); }

 private:
  std::vector<std::pair<std::string, std::string>> entries_;
};

// The cascade for el: attributes (local names lower-cased, values trimmed), normal rule
// declarations by specificity, the style attribute, important rule declarations, important
// declarations of the style attribute, each later one replacing what was there.
declMap declarations(std::span<const cssRule> rules, const pugi::xml_node& el);

}  // namespace vantle::svgx
