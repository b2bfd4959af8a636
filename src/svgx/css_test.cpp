// Style sheets: what parses into rules, and the cascade that picks each property's value.
#include "svgx/css.h"

#include <gtest/gtest.h>

#include <fmt/format.h>
#include <fmt/ranges.h>

namespace vantle::svgx {
namespace {

// Each rule as "selector-parts@order{prop:value!,...}" ("!" marks an important declaration).
std::string rulesText(const std::vector<cssRule>& rules) {
  std::vector<std::string> out;
  for (const cssRule& r : rules) {
    std::string sel = r.sel.tag;
    if (!r.sel.id.empty()) sel += fmt::format("#{}({})", r.sel.id, r.sel.ids);
    for (const std::string& c : r.sel.classes) sel += "." + c;
    std::vector<std::string> decls;
    for (const cssDecl& d : *r.decls) decls.push_back(d.prop + ":" + d.value + (d.important ? "!" : ""));
    out.push_back(fmt::format("{}@{}{{{}}}", sel, r.order, fmt::join(decls, ",")));
  }
  return fmt::format("{}", fmt::join(out, " "));
}

TEST(ParseCSS, RulesKeptAndDropped) {
  struct Case {
    std::string sheet;
    int first;
    std::string want;
  } cases[] = {
      // The child combinator drops its selector only; the others of the list keep numbering.
      {".a, svg > path, #b { fill: red }", 5, ".a@5{fill:red} #b(1)@6{fill:red}"},
      {"rect:hover { fill: red } [id=x] { fill: red } a b { fill: red } a+b, a~b {fill: red}", 0, ""},
      {"@media (min-width: 10px) { rect { fill: red } } rect { fill: blue }", 0, "rect@0{fill:blue}"},
      {"@font-face { src: x } circle{stroke:red}", 3, "circle@3{stroke:red}"},
      {"#a#b { fill: red } .a. { fill: red } # { fill: red } .x.y { fill: red }", 0,
       "#b(2)@0{fill:red} .x.y@1{fill:red}"},
      {"/* a */ rect /* b */ { fill: /* c */ red } /* d", 0, "rect@0{fill:red}"},
      {"rect { fill: red } circle { fill: blue /* never closed } path { fill: green }", 0, "rect@0{fill:red}"},
      {"rect { fill: red } circle { fill: blue", 0, "rect@0{fill:red}"},
      {"*.a { Fill : Red !IMPORTANT; stroke-width: 2 ; bare; x: } ", 0, "*.a@0{fill:Red!,stroke-width:2,x:}"},
      {"", 0, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(rulesText(parseCSS(c.sheet, c.first)), c.want) << c.sheet;
}

TEST(ParseCSS, SelectorsOfOneBlockShareItsDeclarations) {
  std::vector<cssRule> rules = parseCSS("rect, .a { fill: red }", 0);
  ASSERT_EQ(rules.size(), 2u);
  EXPECT_EQ(rules[0].decls.get(), rules[1].decls.get());
}

// The value the cascade gives prop on the element, under sheet.
std::string cascade(std::string_view sheet, const char* element, std::string_view prop) {
  pugi::xml_document doc;
  EXPECT_TRUE(doc.load_string(element)) << element;
  const std::vector<cssRule> rules = parseCSS(sheet, 0);
  return std::string(declarations(rules, doc.first_child()).get(prop));
}

TEST(Declarations, CascadeOrder) {
  struct Case {
    std::string sheet;
    const char* element;
    std::string prop, want;
  } cases[] = {
      // Attribute, then rule, then style attribute; important declarations above all.
      {"rect.x { fill: red }", R"(<rect class="x" fill="green" style="fill: blue"/>)", "fill", "blue"},
      {"rect.x { fill: red !important }", R"(<rect class="x" fill="green" style="fill: blue"/>)", "fill", "red"},
      {"rect.x { fill: red !important }", R"(<rect class="x" fill="green" style="fill: blue !important"/>)", "fill",
       "blue"},
      {"rect.x { fill: red }", R"(<rect class="x" fill="green"/>)", "fill", "red"},
      {"rect.y { fill: red }", R"(<rect class="x" fill="green"/>)", "fill", "green"},
      // An important rule of low specificity beats a normal one of high specificity.
      {"rect { fill: red !important } #p { fill: blue }", R"(<rect id="p"/>)", "fill", "red"},
      // Among important rules specificity still counts.
      {"#p { fill: blue !important } rect { fill: red !important }", R"(<rect id="p"/>)", "fill", "blue"},
      // Specificity: an id beats a class in either order; equal ones go by order.
      {"#p { fill: red } .q { fill: blue }", R"(<path id="p" class="q"/>)", "fill", "red"},
      {".q { fill: blue } #p { fill: red }", R"(<path id="p" class="q"/>)", "fill", "red"},
      {".q { fill: blue } .r { fill: red }", R"(<path class="q r"/>)", "fill", "red"},
      {".r { fill: red } .q { fill: blue }", R"(<path class="q r"/>)", "fill", "blue"},
      {".q.r { fill: red } .q { fill: blue }", R"(<path class="q r"/>)", "fill", "red"},
      // A class outranks a tag; "*" counts as a tag, so between "*" and a tag order decides.
      {"* { fill: red } .q { fill: blue }", R"(<path class="q"/>)", "fill", "blue"},
      {".q { fill: blue } * { fill: red }", R"(<path class="q"/>)", "fill", "blue"},
      {"* { fill: red } path { fill: blue }", R"(<path/>)", "fill", "blue"},
      {"path { fill: blue } * { fill: red }", R"(<path/>)", "fill", "red"},
      {".q { fill: red } path.q { fill: blue }", R"(<path class="q"/>)", "fill", "blue"},
      {"path.q { fill: blue } .q { fill: red }", R"(<path class="q"/>)", "fill", "blue"},
      // Matching: the tag in any letter case, the id and classes exactly, the element alone.
      {"RECT { fill: red }", R"(<svg:rect xmlns:svg="urn:x"/>)", "fill", "red"},
      {"#P { fill: red }", R"(<rect id="p"/>)", "fill", ""},
      {".Q { fill: red }", R"(<rect class="q"/>)", "fill", ""},
      {"circle { fill: red }", R"(<rect/>)", "fill", ""},
      // Names lower-cased, attribute values trimmed, namespace prefixes dropped.
      {"", R"(<rect style="Fill : Red"/>)", "fill", "Red"},
      {"", R"(<rect FILL="  #abc  "/>)", "fill", "#abc"},
      {"", R"(<rect xmlns:xlink="urn:x" xlink:href="#a"/>)", "href", "#a"},
      {"", R"(<rect fill="red" style="fill:"/>)", "fill", ""},
      // A rule may give geometry too, below the style attribute.
      {"rect { width: 40 }", R"(<rect width="10"/>)", "width", "40"},
      {"rect { width: 40 }", R"(<rect width="10" style="width: 12"/>)", "width", "12"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(cascade(c.sheet, c.element, c.prop), c.want) << c.sheet << " on " << c.element;
  }
}

}  // namespace
}  // namespace vantle::svgx
