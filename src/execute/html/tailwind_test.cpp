/*
 * Checks the declaration-to-class mapping with one table of declarations and the exact class
 * wanted for each. The rows cover named classes, prefixed arbitrary values and the bracketed
 * property used when neither table fits.
 */
#include "execute/html/tailwind.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace vantle::execute {
namespace {

// Several rows come in pairs that differ only in the value, to pin down where one form gives way
// to the next: width 100% against 320px, flex "1 1 0" against "1 1 auto", and background as a
// colour against a gradient or transparent.
TEST(TailwindClass, NamedArbitraryValueAndArbitraryPropertyClasses) {
  struct row {
    decl d;
    std::string want;
  };
  // The loop keeps the temporary vector alive until it ends, so the reference to each row stays
  // valid.
  for (const row& c : std::vector<row>{
           {{"position", "absolute"}, "absolute"},
           {{"position", "relative"}, "relative"},
           {{"position", "fixed"}, "[position:fixed]"},
           {{"left", "12px"}, "left-[12px]"},
           {{"width", "100%"}, "w-full"},
           {{"width", "320px"}, "w-[320px]"},
           {{"height", "100%"}, "h-full"},
           {{"flex", "1 1 0"}, "flex-1"},
           {{"display", "flex"}, "flex"},
           {{"flex", "1 1 auto"}, "[flex:1_1_auto]"},
           {{"justify-content", "space-between"}, "justify-between"},
           {{"align-items", "center"}, "items-center"},
           {{"text-align", "justify"}, "text-justify"},
           {{"overflow-wrap", "break-word"}, "break-words"},
           {{"background", "#ff0000"}, "bg-[#ff0000]"},
           {{"background", "rgba(0, 0, 0, 0.5)"}, "bg-[rgba(0,_0,_0,_0.5)]"},
           {{"background", "linear-gradient(180deg, #fff 0%, #000 100%)"},
            "[background:linear-gradient(180deg,_#fff_0%,_#000_100%)]"},
           {{"background", "transparent"}, "[background:transparent]"},
           {{"color", "#333"}, "text-[#333]"},
           {{"color", "currentColor"}, "[color:currentColor]"},
           {{"font-size", "14px"}, "text-[14px]"},
           {{"font-weight", "600"}, "font-[600]"},
           {{"font-family", "\"Inter Tight\", sans-serif"}, "[font-family:'Inter_Tight',_sans-serif]"},
           {{"line-height", "1.5"}, "leading-[1.5]"},
           {{"letter-spacing", "-0.2px"}, "tracking-[-0.2px]"},
           {{"border-radius", "8px 8px 0 0"}, "rounded-[8px_8px_0_0]"},
           {{"padding", "8px 16px"}, "p-[8px_16px]"},
           {{"gap", "12px"}, "gap-[12px]"},
           {{"opacity", "0.5"}, "opacity-[0.5]"},
           {{"box-shadow", "0 2px 4px rgba(0,0,0,0.25)"}, "[box-shadow:0_2px_4px_rgba(0,0,0,0.25)]"},
           {{"outline", "1px solid #000"}, "[outline:1px_solid_#000]"},
       }) {
    // EXPECT lets the remaining rows run after a mismatch, and the message names the declaration
    // that failed, since all rows share this line.
    EXPECT_EQ(tailwindClass(c.d), c.want) << c.d.prop << ": " << c.d.val;
  }
}

}  // namespace
}  // namespace vantle::execute
