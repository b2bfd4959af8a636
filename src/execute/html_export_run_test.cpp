/*
 * Runs htmlExport over a small document and checks the text it returns, the warnings it leaves in
 * the run state and its error for an unknown id. A fixture holds the engine, the expanded tree and
 * the boxes; its helper makes the call and fails the test on an error. The tests cover output with
 * and without the scaffold, numbering across nodes, and themes with a prepare step.
 */
#include "execute/run_views.h"

#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "doc/doc_testing.h"
#include "execute/edit_testing.h"
#include "execute/engine.h"
#include "execute/html/html_format.h"
#include "layout/expand.h"

namespace vantle::execute {
namespace {

using doc::testing::JSON;
using ::testing::HasSubstr;
using ::testing::Not;

// Two polygons with gradients (each registers a definition id), a column of two texts in web
// families, and a frame in a themed colour.
constexpr std::string_view exportTree = R"({
  "variables":{"surface":{"type":"color","value":[{"value":"#FFFFFF","theme":{"mode":"light"}},
                                                   {"value":"#111111","theme":{"mode":"dark"}}]}},
  "children":[
    {"id":"p1","type":"polygon","name":"One","polygonCount":3,"width":40,"height":30,
     "fill":{"type":"gradient","colors":[{"color":"#fff"},{"color":"#000"}]}},
    {"id":"p2","type":"polygon","name":"Two","polygonCount":3,"x":100,"width":40,"height":30,
     "fill":{"type":"gradient","colors":[{"color":"#f00"},{"color":"#00f"}]}},
    {"id":"col","type":"frame","layout":"vertical","x":300,"width":200,"height":100,"children":[
      {"id":"t1","type":"text","content":"A","fontFamily":"Roboto"},
      {"id":"t2","type":"text","content":"B","fontFamily":"Lora"}]},
    {"id":"card","type":"frame","name":"Card","x":600,"width":50,"height":50,"fill":"$surface"},
    {"id":"web","type":"browser","name":"Web","url":"file:///etc/hosts","width":10,"height":10}]})";

// GoogleTest builds a new fixture for each test, so switching web fonts off or adding warnings in
// one does not reach another. The boxes are written by hand to match the tree rather than
// measured; the two texts in the column have no entry.
struct HTMLExport : ::testing::Test {
  Engine engine{EngineOptions{.pool = edittest::editPool()}};
  runtimeState st;
  json::Value expanded;
  layout::Boxes boxes = {{"p1", {0, 0, 40, 30}}, {"p2", {100, 0, 40, 30}},
                         {"col", {300, 0, 200, 100}}, {"card", {600, 0, 50, 50}},
                         {"web", {0, 0, 10, 10}}};

  HTMLExport() {
    // st keeps a pointer to the fixture's own engine, so a later SetWebFonts call takes effect on
    // the next export.
    st.in.engine = &engine;
    st.tree = schema::Document(JSON(exportTree));
    expanded = layout::Expand(st.tree);
  }

  std::string exported(const std::vector<std::string>& ids, std::string_view format,
                       bool scaffold, const schema::ThemeSelection& theme = {},
                       const prepareStep& prepare = {}) {
    // Names are always on here, which is why the tests can find elements by data-layer.
    auto got = htmlExport(st, expanded, boxes, ids, format, theme, scaffold, true, prepare);
    EXPECT_TRUE(got.has_value()) << got.error().Text();
    // An error gives an empty string, so the caller's checks fail in the normal way instead of
    // reading a missing value.
    return got.value_or("");
  }
};

TEST_F(HTMLExport, WithoutScaffoldOnlyTheFormattedBodies) {
  const std::string html = exported({"col"}, "html-tailwind", false);
  EXPECT_THAT(html, ::testing::StartsWith("<div"));
  EXPECT_THAT(html, Not(HasSubstr("<link")));
  EXPECT_THAT(html, Not(HasSubstr("<script")));
  EXPECT_THAT(html, Not(HasSubstr("<html")));
  EXPECT_THAT(html, HasSubstr("class=\""));
  // Formatting the result again must change nothing, which shows that the export is already in its
  // final form.
  EXPECT_EQ(formatHTML(html), html);
}

TEST_F(HTMLExport, ScaffoldLinksOneFontLinkPerLine) {
  const std::string html = exported({"col"}, "html-css", true);
  EXPECT_THAT(html, ::testing::StartsWith("<!DOCTYPE html>\n<html>\n<head>\n"));
  EXPECT_THAT(html, Not(HasSubstr("><link")));
  EXPECT_THAT(html, Not(HasSubstr("<script")));
  size_t links = 0;
  // Starting one past the last hit finds each line that opens with a link tag exactly once.
  for (size_t at = html.find("\n<link"); at != std::string::npos;
       at = html.find("\n<link", at + 1)) {
    ++links;
  }
  // The count is not one per family: both families share a single address, with Lora before Roboto
  // although the tree has Roboto first.
  EXPECT_EQ(links, 3u);
  EXPECT_THAT(html, HasSubstr("family=Lora:wght@400&amp;family=Roboto:wght@400"));

  engine.SetWebFonts(false);
  EXPECT_THAT(exported({"col"}, "html-css", true), Not(HasSubstr("<link")));
}

TEST_F(HTMLExport, TwoIdsInOneDocumentWithIdsRunningOn) {
  // The ids are given against document order, so the checks below show that the output follows the
  // list and not the tree.
  const std::string html = exported({"p2", "p1"}, "html-css", true);
  EXPECT_EQ(html.find("<!DOCTYPE html>"), 0u);
  // The first and the last match are the same, so both nodes sit in one body.
  EXPECT_EQ(html.find("<body>"), html.rfind("<body>"));
  const size_t two = html.find("data-layer=\"Two\"");
  const size_t one = html.find("data-layer=\"One\"");
  // The positions are compared below, and npos would compare as a very large number, so both must
  // be found first.
  ASSERT_NE(two, std::string::npos);
  ASSERT_NE(one, std::string::npos);
  EXPECT_LT(two, one);
  // The first node's definition is number 1, the second node's goes on from there.
  EXPECT_LT(html.find("vantle-grad1"), one);
  EXPECT_GT(html.find("vantle-grad2"), one);
  EXPECT_THAT(html, HasSubstr("</svg>\n\n<svg"));
}

TEST_F(HTMLExport, ThemePrepareAndWarnings) {
  std::vector<std::string> prepared;
  const std::string dark = exported({"card", "web"}, "html-css", false, {{"mode", "dark"}},
                                    [&](const json::Value& node) {
                                      prepared.push_back(node.Get("id").AsString());
                                      // Copies of a json value share their content, so Set on this
                                      // copy also changes the node that the export goes on to
                                      // draw, even though it was passed as const.
                                      json::Value same = node;  // shares the copy
                                      same.Set("name", "Prepared");
                                    });
  EXPECT_THAT(dark, HasSubstr("background:#111111"));
  EXPECT_THAT(dark, HasSubstr("data-layer=\"Prepared\""));
  // The step ran once for each id, in the order of the list.
  EXPECT_EQ(prepared, (std::vector<std::string>{"card", "web"}));
  // The warning carries the new name, so the node was drawn after it was prepared.
  EXPECT_EQ(st.out.warnings,
            std::vector<std::string>{"browser \"Prepared\": only http and https pages are shown"});
  EXPECT_THAT(exported({"card"}, "html-css", false), HasSubstr("background:#FFFFFF"));
  // The document keeps its reference.
  EXPECT_EQ(st.tree.Find("card").node.Get("fill").AsString(), "$surface");

  // Called directly because the helper expects success. The first id is good and the second
  // unknown, which shows that one bad id fails the whole export.
  auto bad = htmlExport(st, expanded, boxes, {"card", "zz"}, "html-css", {{"mode", "dark"}},
                        false, true, {});
  // Reading the error is only valid when there is no value, so the test stops here otherwise.
  ASSERT_FALSE(bad.has_value());
  EXPECT_EQ(bad.error().Text(), "node \"zz\" not found");
}

}  // namespace
}  // namespace vantle::execute
