/*
 * Checks the answers of booleanProblem against a table of nodes and parents. Every case compares
 * the whole sentence, so a changed word, type name or order of operations in a message fails here
 * as well as a changed rule.
 */
#include "execute/boolean_check.h"

#include <gtest/gtest.h>

#include "json/parse.h"

namespace vantle::execute {
namespace {

// A parse failure is recorded without ending the test, and null is returned so that the caller
// still gets a usable value.
json::Value J(std::string_view text) {
  auto v = json::Parse(text);
  EXPECT_TRUE(v.has_value()) << text;
  return v.value_or(json::Value());
}

// The nested case shows the depth-first order: the rectangle passes, "junk" is skipped, and the
// text two levels down gives the answer for the outermost boolean.
TEST(BooleanProblem, Table) {
  struct Case {
    const char* node;
    const char* parent;  // "" for a top-level node
    const char* want;
  };
  const Case cases[] = {
      {R"({"type":"ellipse","name":"e"})", R"({"type":"boolean"})", ""},
      {R"({"type":"frame","name":"Card"})", R"({"type":"boolean"})",
       R"(a boolean combines shapes (rectangle, ellipse, polygon, path or boolean), not a frame like "Card")"},
      {R"({"type":"frame","name":"Card"})", R"({"type":"frame"})", ""},
      {R"({"type":"text"})", "", ""},
      {R"({"type":"boolean","name":"B","operation":"xor"})", "",
       R"(boolean "B" needs an operation: union, subtract, intersect or exclude)"},
      {R"({"type":"boolean","name":"B"})", "",
       R"(boolean "B" needs an operation: union, subtract, intersect or exclude)"},
      {R"({"type":"boolean","name":"B","operation":"union","width":null})", "",
       R"(boolean "B" takes its size from its shapes; scale them instead of setting width)"},
      {R"({"type":"boolean","name":"B","operation":"exclude","height":4})", "",
       R"(boolean "B" takes its size from its shapes; scale them instead of setting height)"},
      {R"({"type":"boolean","name":"B","operation":"subtract","children":[
          {"type":"rectangle"},"junk",
          {"type":"boolean","operation":"union","children":[{"type":"path"},{"type":"text","name":"T"}]}]})",
       "",
       R"(a boolean combines shapes (rectangle, ellipse, polygon, path or boolean), not a text like "T")"},
      // The parent check comes first: a bad boolean under a boolean is still a boolean.
      {R"({"type":"boolean","operation":"nope"})", R"({"type":"boolean"})",
       R"(boolean "" needs an operation: union, subtract, intersect or exclude)"},
  };
  for (const Case& c : cases) {
    // An empty parent text must not reach the parser; it becomes the null value that stands for
    // top level.
    json::Value parent = *c.parent ? J(c.parent) : json::Value();
    EXPECT_EQ(booleanProblem(J(c.node), parent), c.want) << c.node;
  }
}

}  // namespace
}  // namespace vantle::execute
