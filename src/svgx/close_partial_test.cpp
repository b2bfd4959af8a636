/*
 * Runs ClosePartial over a table of cut-off texts and checks both the closed markup and the ok
 * flag, including quoted ">" characters, comments, CDATA and raw style or script text.
 */
#include "svgx/close_partial.h"

#include <gtest/gtest.h>

namespace vantle::svgx {
namespace {

// Two rows follow the stack closely. In the upper-case STYLE row, "<b>" is pushed as an element,
// "</STYLE>" pops it, and STYLE and svg are left to close. In the "</h>" row the closing tag pops
// g, so only rect and svg are closed at the end.
TEST(ClosePartial, Table) {
  struct Case {
    const char* in;
    const char* want;  // "" with ok false
  };
  const Case cases[] = {
      {R"(Here it is: <svg viewBox="0 0 10 10"><rect x="1)", R"(<svg viewBox="0 0 10 10"></svg>)"},
      {R"(<svg><g><rect width="2"/><path d="M0)", R"(<svg><g><rect width="2"/></g></svg>)"},
      {"<svg", ""},
      {R"(<svg viewBox="0 0)", ""},
      {"no drawing here", ""},
      {R"(<svg><text a="x>y">hi</text><circle r="1)", R"(<svg><text a="x>y">hi</text></svg>)"},
      {R"(<svg a='1>2'><g>)", R"(<svg a='1>2'><g></g></svg>)"},
      {"<svg><!-- half a comm", "<svg></svg>"},
      {"<svg><!-- a <g> comment --><g>", "<svg><!-- a <g> comment --><g></g></svg>"},
      {"<svg><![CDATA[ <x> ]]><g>", "<svg><![CDATA[ <x> ]]><g></g></svg>"},
      {"<?xml version=\"1.0\"?><svg><g>", "<svg><g></g></svg>"},
      {"<svg><style>.a{fill:red} a<b", "<svg></svg>"},
      {"<svg><style>a<b{}</style><g>", "<svg><style>a<b{}</style><g></g></svg>"},
      {"<svg><g><script>if (a<b) x()", "<svg><g></g></svg>"},
      {"<svg><STYLE>a<b></STYLE>", "<svg><STYLE>a<b></STYLE></STYLE></svg>"},
      {"<svg><g></h><rect>", "<svg><g></h><rect></rect></svg>"},
      {"<svg></svg></svg><g>", "<svg></svg></svg><g></g>"},
  };
  for (const Case& c : cases) {
    ClosedSVG got = ClosePartial(c.in);
    EXPECT_EQ(got.text, c.want) << c.in;
    // No row expects an empty text with ok true, so the flag can be derived from want.
    EXPECT_EQ(got.ok, *c.want != '\0') << c.in;
  }
}

}  // namespace
}  // namespace vantle::svgx
