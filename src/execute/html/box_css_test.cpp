/*
 * Checks the CSS written for a node's box, and for its effects, by comparing whole style texts.
 * Nodes are written as JSON text, parsed and handed to the function under test, and declaration
 * lists are flattened into one string, so a changed order of declarations fails just as a wrong
 * value does. The tables end in loops that print the row's name or input on a mismatch and then go
 * on with the next row. The tests share no state, so rows can be added or moved freely.
 */
#include "execute/html/box_css.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "execute/html/effect_css.h"
#include "execute/paint/paint_testing.h"

namespace vantle::execute {
namespace {

using testing::parsed;

// A declaration list as one style text, so a failing row shows the whole list.
std::string joined(const std::vector<decl>& ds) {
  std::string out;
  for (const decl& d : ds) {
    // The separator goes in front of each entry but the first, so an empty list gives "" and a row
    // that wants "" asserts that no declaration at all was written.
    if (!out.empty()) out += ';';
    out += d.prop + ":" + d.val;
  }
  return out;
}

// A row states the full list expected for one node, so a declaration that turns up unasked fails
// it too. The overload without drawnAsSVG is called, which leaves boxDecls to find out by itself
// whether the node is drawn as SVG; the path and polygon rows cover that by giving a fill and a
// stroke and wanting neither in the result.
TEST(BoxDecls, NodeAndParentGiveTheDeclarations) {
  struct row {
    std::string name;
    // The "id" in this text is the key under which the loop below stores the box, and under which
    // boxDecls can find the node in scrolls.
    std::string node;
    std::string parent;   // "null" for the top node
    layout::Box box;      // the node's box under its id; W = H = 0 and no id: no box
    // Keyed by node id. The row about a hugging text uses "p", the id of its parent, while the row
    // about a clipping frame uses "f", the node itself.
    scrollMap scrolls;
    std::string want;
  };
  // The underscore keeps the variable from hiding the struct row, which the vector type below
  // still has to name.
  const std::string row_ = R"({"id":"p","type":"frame","layout":"horizontal"})";
  // Differs from row_ only in its layout, so paired rows show the main axis moving: a fixed 120 by
  // 10 child gets flex-shrink:0 after its width in a row and after its height in a column.
  const std::string column = R"({"id":"p","type":"frame","layout":"vertical"})";
  // A group has no flow, so its children are placed with position:absolute, and a missing x or y
  // is written as 0px.
  const std::string group = R"({"id":"g","type":"group"})";
  // A fragment, not a whole JSON value: the rows that use it append "}}" to close the fill and
  // then the node. Positions 0 and 1 come out as 0% and 100%.
  const std::string lin = R"("colors":[{"color":"#fff","position":0},{"color":"#000","position":1}])";
  // Fill arrays run from bottom to top while CSS wants the topmost layer first, so ["#A00","#0B0"]
  // puts #0B0 in front, as a gradient because only the last CSS layer may be a bare colour. Linear
  // rotation 90 becomes 270deg, but an angular one keeps 90deg. Stroke widths [1,2,3,4] are top,
  // right, bottom, left and turn into inset shadows offset by 0 1, -2 0, 0 -3 and 4 0. They share
  // one box-shadow with the effect shadows, since a second box-shadow declaration would replace
  // the first. Lengths are rounded to two decimals: 20.256 gives 20.26px.
  const std::vector<row> rows = {
      // Position.
      {"a frame without layout is a flex row", R"({"id":"f","type":"frame"})", "null", {}, {},
       "width:fit-content;display:flex;align-items:flex-start"},
      {"a child of a group sits at its own x and y",
       R"({"id":"r","type":"rectangle","x":10,"y":20.256,"width":30,"height":40})", group, {}, {},
       "position:absolute;left:10px;top:20.26px;width:30px;height:40px"},
      {"a group holding a child is the child's reference",
       R"({"id":"g","type":"group","children":[{"id":"r","type":"rectangle"}]})", "null",
       {0, 0, 50, 60}, {}, "position:relative;width:50px;height:60px"},
      {"hidden children place nothing",
       R"({"id":"g","type":"group","children":[{"id":"r","type":"rectangle","visible":false}]})",
       "null", {0, 0, 50, 60}, {}, "width:50px;height:60px"},
      {"an absolute child of a flex frame",
       R"({"id":"a","type":"rectangle","layoutPosition":"absolute","x":5,"y":6,"width":10,"height":10})",
       row_, {}, {}, "position:absolute;left:5px;top:6px;width:10px;flex-shrink:0;height:10px"},
      {"a flex frame holding an absolute child",
       R"({"id":"f","type":"frame","width":100,"height":50,"children":[{"id":"a","type":"rectangle","layoutPosition":"absolute"},{"id":"b","type":"rectangle"}]})",
       "null", {}, {}, "position:relative;width:100px;height:50px;display:flex;align-items:flex-start"},
      {"flow children of a flex frame are not placed",
       R"({"id":"b","type":"rectangle","x":5,"y":6})", row_, {0, 0, 10, 10}, {},
       "width:10px;height:10px"},
      // Fill.
      {"fill on the main and the cross axis of a row",
       R"({"id":"c","type":"rectangle","width":"fill","height":"fill"})", row_, {0, 0, 80, 30}, {},
       "align-self:stretch;flex:1 1 0;min-width:0"},
      {"fill on the main and the cross axis of a column",
       R"({"id":"c","type":"rectangle","width":"fill_container","height":"fill"})", column,
       {0, 0, 80, 30}, {}, "align-self:stretch;flex:1 1 0;min-height:0"},
      {"fill in a group", R"({"id":"c","type":"rectangle","width":"fill","height":"fill"})", group,
       {0, 0, 80, 30}, {}, "position:absolute;left:0px;top:0px;width:100%;height:100%"},
      {"fill at the top takes the box",
       R"({"id":"c","type":"rectangle","width":"fill","height":"fill"})", "null", {0, 0, 120, 40},
       {}, "width:120px;height:40px"},
      {"a top fill without a box", R"({"id":"c","type":"frame","width":"fill"})", "null", {}, {},
       "width:0px;display:flex;align-items:flex-start"},
      // Fixed and hugging sizes.
      {"a fixed size shrinks not on the main axis of a row",
       R"({"id":"c","type":"rectangle","width":120,"height":10})", row_, {}, {},
       "width:120px;flex-shrink:0;height:10px"},
      {"a fixed size shrinks not on the main axis of a column",
       R"({"id":"c","type":"rectangle","width":120,"height":10})", column, {}, {},
       "width:120px;height:10px;flex-shrink:0"},
      {"a hugging non-flex frame with children takes its box",
       R"({"id":"f","type":"frame","layout":"none","children":[{"id":"k","type":"rectangle"}]})",
       "null", {0, 0, 200, 100}, {}, "position:relative;width:200px;height:100px"},
      {"an empty hugging non-flex frame gets no size",
       R"({"id":"f","type":"frame","layout":"none","width":"hug"})", "null", {0, 0, 200, 100}, {},
       ""},
      {"a hugging flex frame inside a row sizes from its content",
       R"({"id":"f","type":"frame","layout":"vertical"})", row_, {0, 0, 200, 100}, {},
       "display:flex;flex-direction:column;align-items:flex-start"},
      {"a hugging leaf takes its box", R"({"id":"r","type":"rectangle"})", "null",
       {0, 0, 20, 30}, {}, "width:20px;height:30px"},
      {"a hugging leaf without a box gets no size", R"({"id":"r","type":"rectangle"})", "null",
       {}, {}, ""},
      {"a hugging text in a scrolling row keeps its width",
       R"({"id":"t","type":"text","fill":"#f00"})", row_, {0, 0, 20, 30},
       {{"p", {.x = true, .y = false}}}, "flex-shrink:0"},
      {"a text in a group: placed, no size, no background",
       R"({"id":"t","type":"text","x":1,"y":2,"fill":"#f00"})", group, {0, 0, 20, 30}, {},
       "position:absolute;left:1px;top:2px"},
      // Flex layout.
      {"gap, padding, justify and align of a column",
       R"({"id":"f","type":"frame","layout":"vertical","padding":[10,20],"gap":8,"justifyContent":"space_between","alignItems":"center","width":100,"height":100})",
       "null", {}, {},
       "width:100px;height:100px;display:flex;flex-direction:column;gap:8px;padding:10px 20px;"
       "justify-content:space-between;align-items:center"},
      {"padding and gap of a group are not written",
       R"({"id":"g","type":"group","padding":10,"gap":5})", "null", {}, {}, ""},
      // Stroke.
      {"equal stroke widths as an outline inside the box",
       R"({"id":"r","type":"rectangle","width":10,"height":10,"stroke":"#000","strokeWidth":1.5})",
       "null", {}, {}, "width:10px;height:10px;outline:1.5px solid #000;outline-offset:-1.5px"},
      {"unequal stroke widths after the effect shadows",
       R"({"id":"r","type":"rectangle","width":10,"height":10,"stroke":"#111","strokeWidth":{"top":2},
           "effect":{"type":"shadow","offset":{"x":1,"y":2},"blur":3,"color":"#222"}})",
       "null", {}, {}, "width:10px;height:10px;box-shadow:1px 2px 3px 0px #222, inset 0px 2px 0 0 #111"},
      {"unequal stroke widths alone, side by side",
       R"({"id":"r","type":"rectangle","width":10,"height":10,"stroke":"#111","strokeWidth":[1,2,3,4],
           "effect":{"type":"blur","radius":2}})",
       "null", {}, {},
       "width:10px;height:10px;filter:blur(2px);box-shadow:inset 0px 1px 0 0 #111, "
       "inset -2px 0px 0 0 #111, inset 0px -3px 0 0 #111, inset 4px 0px 0 0 #111"},
      {"a path paints its fill and stroke in SVG",
       R"({"id":"p","type":"path","fill":"#f00","stroke":"#000","cornerRadius":4})", "null",
       {0, 0, 10, 10}, {}, "width:10px;height:10px;border-radius:4px"},
      {"a polygon paints its fill and stroke in SVG",
       R"({"id":"p","type":"polygon","fill":"#f00","stroke":"#000"})", "null", {0, 0, 10, 10}, {},
       "width:10px;height:10px"},
      // Background.
      {"two colour layers, the topmost first",
       R"({"id":"r","type":"rectangle","fill":["#A00","#0B0"]})", "null", {}, {},
       "background:linear-gradient(#0B0, #0B0), #A00"},
      {"a disabled layer is dropped and the next one is the bottom",
       R"({"id":"r","type":"rectangle","fill":[{"type":"color","color":"#A00","enabled":false},"#0B0"]})",
       "null", {}, {}, "background:#0B0"},
      {"an image whose URL may not be loaded paints nothing",
       R"({"id":"r","type":"rectangle","fill":{"type":"image","url":"javascript:void"}})",
       "null", {}, {}, ""},
      {"an image over a colour",
       R"({"id":"r","type":"rectangle","fill":["#fff",{"type":"image","url":" ./img/a'b.png ","mode":"stretch"}]})",
       "null", {}, {}, "background:url('./img/a\\'b.png') center/100% 100% no-repeat, #fff"},
      {"a linear gradient at rotation 90",
       R"({"id":"r","type":"rectangle","fill":{"type":"gradient","rotation":90,)" + lin + "}}",
       "null", {}, {}, "background:linear-gradient(270deg, #fff 0%, #000 100%)"},
      {"an angular gradient starts from its rotation",
       R"({"id":"r","type":"rectangle","fill":{"type":"gradient","gradientType":"angular","rotation":90,)" +
           lin + "}}",
       "null", {}, {}, "background:conic-gradient(from 90deg, #fff 0%, #000 100%)"},
      {"a radial gradient with spread stops",
       R"({"id":"r","type":"rectangle","fill":{"type":"gradient","gradientType":"radial","colors":[{"color":"#aaa"},{"color":"#bbb"},{"color":"#ccc"}]}})",
       "null", {}, {}, "background:radial-gradient(#aaa 0%, #bbb 50%, #ccc 100%)"},
      {"a gradient without stops leaves the other layers alone",
       R"({"id":"r","type":"rectangle","fill":["#fff",{"type":"gradient","colors":[]}]})", "null",
       {}, {}, "background:#fff"},
      {"icons take their fill as a colour", R"({"id":"i","type":"icon","fill":"#fff"})", "null",
       {}, {}, ""},
      // Corners, clipping, opacity, transform.
      {"an ellipse is round", R"({"id":"e","type":"ellipse","cornerRadius":3})", "null", {}, {},
       "border-radius:50%"},
      {"corner radii in CSS order",
       R"({"id":"r","type":"rectangle","cornerRadius":[4,0,8.333,0]})", "null", {}, {},
       "border-radius:4px 0px 8.33px 0px"},
      {"clip", R"({"id":"f","type":"frame","layout":"none","clip":true})", "null", {}, {},
       "overflow:hidden"},
      {"a clip that is not a boolean", R"({"id":"f","type":"frame","layout":"none","clip":"yes"})",
       "null", {}, {}, ""},
      {"a scrolling frame clips", R"({"id":"f","type":"frame","layout":"none"})", group, {},
       {{"f", {.x = false, .y = true}}}, "position:absolute;left:0px;top:0px;overflow:hidden"},
      {"opacity 1 is left out", R"({"id":"r","type":"rectangle","opacity":1})", "null", {}, {},
       ""},
      {"opacity below 1", R"({"id":"r","type":"rectangle","opacity":0.5})", "null", {}, {},
       "opacity:0.5"},
      {"rotation and flips", R"({"id":"r","type":"rectangle","rotation":45,"flipX":true})", "null",
       {}, {}, "transform:rotate(45deg) scale(-1, 1)"},
      // Effects.
      {"background blurs ahead of the box shadow, then the filter",
       R"({"id":"r","type":"rectangle","effect":[{"type":"background_blur","radius":4},{"type":"shadow","shadowType":"inner","offset":{"x":0,"y":1}},
           {"type":"background_blur","radius":8},{"type":"blur","radius":2},{"type":"blur","radius":3,"enabled":false},
           {"type":"shadow","offset":{"x":2,"y":2},"blur":4,"spread":1,"color":"red"},7,{"type":"glow"}]})",
       "null", {}, {},
       "backdrop-filter:blur(4px);backdrop-filter:blur(8px);box-shadow:inset 0px 1px 0px 0px "
       "rgba(0,0,0,0.25), 2px 2px 4px 1px red;filter:blur(2px)"},
  };
  for (const row& c : rows) {
    json::Value node = parsed(c.node);
    // Built anew for each row, so a box from an earlier row with the same id cannot leak into this
    // one.
    layout::Boxes boxes;
    // A row with {} leaves both sides at 0 and records nothing, which stands for a node without a
    // laid-out box: a hugging leaf then gets no size, and a top frame with a "fill" width gets
    // width:0px. One side other than 0 is enough to record the box. The parent's box is not
    // recorded, so expected sizes cannot depend on it.
    if (c.box.W != 0 || c.box.H != 0) boxes[node.Get("id").AsString()] = c.box;
    // The parent text "null" parses to a null value, which is how boxDecls recognises the top of
    // the tree.
    EXPECT_EQ(joined(boxDecls(node, parsed(c.parent), boxes, c.scrolls)), c.want) << c.name;
  }
}

// The answer decides whether a node needs position:relative to be the reference for its children.
// The rows vary the two conditions separately: whether the parent lays its children out in a flow,
// and whether the child is drawn at all.
TEST(BoxDecls, HasAbsoluteChild) {
  struct row {
    std::string node;
    bool want;
  };
  // In a group one drawn child is enough, but a "note" and the bare number 7 do not count as
  // drawn. A frame without a "layout" is a flow, so there the child must ask for "absolute"
  // itself, and "enabled":false cancels even that.
  for (const row& c : std::vector<row>{
           {R"({"type":"group","children":[{"type":"rectangle"}]})", true},
           {R"({"type":"group","children":[{"type":"note"},7]})", false},
           {R"({"type":"group"})", false},
           {R"({"type":"frame","children":[{"type":"rectangle"}]})", false},
           {R"({"type":"frame","children":[{"type":"rectangle","layoutPosition":"absolute"}]})",
            true},
           {R"({"type":"frame","children":[{"type":"rectangle","layoutPosition":"absolute","enabled":false}]})",
            false},
       }) {
    EXPECT_EQ(hasAbsoluteChild(parsed(c.node)), c.want) << c.node;
  }
}

// Covers the small value converters on their own, including input they cannot use, which must give
// the default and not an error.
TEST(BoxDecls, PaddingJustifyAndAlign) {
  struct pad {
    // The JSON text of the padding value alone; the loop wraps it in an object, so 12 becomes
    // {"padding":12}.
    std::string padding;
    std::string want;
  };
  // The shortest form drops sides that CSS fills in by itself. In [8,16,8] the bottom equals the
  // top and the left repeats the right, so 8px 16px is enough. All zeros count as no padding, and
  // so does a list of five numbers.
  for (const pad& c : std::vector<pad>{{"0", ""},
                                       {"[0,0,0,0]", ""},
                                       {"12", "12px"},
                                       {"[10,20]", "10px 20px"},
                                       {"[8,16,8]", "8px 16px"},
                                       {"[1,2,3,4]", "1px 2px 3px 4px"},
                                       {"[1,2,3,4,5]", ""}}) {
    EXPECT_EQ(cssPadding(parsed(R"({"padding":)" + c.padding + "}")), c.want) << c.padding;
  }
  // One value is given to both converters, so a row also shows what each makes of a word meant for
  // the other.
  struct flow {
    std::string value;
    std::string justify;
    std::string align;
  };
  // "space_between" is spelled with an underscore and "space-around" with a hyphen, and both are
  // understood. The distribution words mean nothing to alignment and fall back to flex-start,
  // while "stretch" means nothing to justification and gives "". The null and the number 3 check
  // that values other than strings take the defaults.
  for (const flow& c : std::vector<flow>{{R"("center")", "center", "center"},
                                         {R"("end")", "flex-end", "flex-end"},
                                         {R"("space_between")", "space-between", "flex-start"},
                                         {R"("space-around")", "space-around", "flex-start"},
                                         {R"("stretch")", "", "stretch"},
                                         {R"("start")", "", "flex-start"},
                                         {"null", "", "flex-start"},
                                         {"3", "", "flex-start"}}) {
    EXPECT_EQ(cssJustify(parsed(c.value)), c.justify) << c.value;
    // Alignment has no empty result here because the browser's own default would stretch the
    // children, so flex-start has to be written out.
    EXPECT_EQ(cssAlign(parsed(c.value)), c.align) << c.value;
  }
}

// The big table gives effects inside a node; here effectDecls gets the effect value directly. A
// single object works without an array around it, and the radius 1.234 is rounded to 1.23px.
TEST(EffectDecls, OneEffectObjectAndNothing) {
  EXPECT_EQ(joined(effectDecls(parsed(R"({"type":"blur","radius":1.234})"))),
            "filter:blur(1.23px)");
  // A missing effect and a disabled one must both give an empty list, so that neither leaves a
  // bare property behind.
  EXPECT_EQ(joined(effectDecls(parsed("null"))), "");
  EXPECT_EQ(joined(effectDecls(parsed(R"({"type":"shadow","enabled":false})"))), "");
}

}  // namespace
}  // namespace vantle::execute
