// Where a prepared generation puts its placeholder, and the aspect ratio it asks for.
#include "generate/apply.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "generate/generate_testing.h"

namespace vantle::generate {
namespace {

using testing::Fixture;

// The sizes need not match a ratio exactly: 1000x560 is about 1.786, nearest to 16:9 at 1.778, and
// 3000x100 lies beyond the widest row yet still gets 16:9. A zero or negative side gives "".
TEST(AspectRatioTest, NearestStandardRatio) {
  const struct {
    double w, h;
    std::string want;
  } cases[] = {
      {1000, 560, "16:9"}, {500, 500, "1:1"},  {800, 600, "4:3"}, {600, 800, "3:4"},
      {560, 1000, "9:16"}, {3000, 100, "16:9"}, {0, 100, ""},     {100, 0, ""},
      {-5, 100, ""},       {100, -5, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(aspectRatio(c.w, c.h), c.want) << c.w << "x" << c.h;
  // Halfway (in log terms) between 1:1 and 4:3: the earlier row wins the tie.
  EXPECT_EQ(aspectRatio(std::sqrt(4.0 / 3.0), 1), "1:1");
}

using PlacementTest = Fixture;

TEST_F(PlacementTest, ImageFillsTakeThePlaceholder) {
  Make(Local());
  // One node for each way a fill can look: an image object, a list with two images, a list with
  // none, a colour string and no fill at all. In "list" only the first image may change, and "obj"
  // must keep its scaleMode.
  auto d = Open(R"~([
    {"id":"obj","type":"rectangle","fill":{"type":"image","url":"./old.png","scaleMode":"fit"}},
    {"id":"list","type":"rectangle","fill":[{"type":"solid","color":"#fff"},{"type":"image","url":"a"},{"type":"image","url":"b"}]},
    {"id":"plain","type":"rectangle","fill":[{"type":"solid","color":"#fff"}]},
    {"id":"colour","type":"rectangle","fill":"#ff0000"},
    {"id":"bare","type":"text"}])~");
  const struct {
    std::string node, want;  // want: the fill with the placeholder written as U
  } cases[] = {
      {"obj", R"({"scaleMode":"fit","type":"image","url":"U"})"},
      {"list", R"([{"color":"#fff","type":"solid"},{"type":"image","url":"U"},{"type":"image","url":"b"}])"},
      {"plain", R"({"type":"image","url":"U"})"},
      {"colour", R"({"type":"image","url":"U"})"},
      {"bare", R"({"type":"image","url":"U"})"},
  };
  for (const auto& c : cases) {
    // Read as the edit left it: with no stock service the job fails at once and takes the
    // placeholder out again.
    std::string fill;
    auto rec = Generate(*d, "stock", c.node, "fox", "agent-1",
                        [&] { fill = Text(Node(*d, c.node).Get("fill")); });
    ASSERT_TRUE(rec) << rec.error().Text();
    // The address is made anew by the generation and cannot be written into the table, so it is
    // swapped for U before comparing.
    if (size_t at = fill.find(rec->URL); at != std::string::npos) fill.replace(at, rec->URL.size(), "U");
    EXPECT_EQ(fill, c.want) << c.node;
  }
}

TEST_F(PlacementTest, InstancePathsOverrideTheChildsFill) {
  Make(Local());
  auto d = Open(R"~([
    {"id":"comp","type":"frame","reusable":true,"name":"Card","children":[{"id":"pic","type":"rectangle","name":"Pic"}]},
    {"id":"inst","type":"ref","ref":"comp","descendants":{"pic":{"opacity":0.5}}}])~");
  json::Value over;
  // Starts as true so that the check below fails if the callback never runs.
  bool componentFilled = true;
  auto rec = Generate(*d, "ai", "inst/pic", "a cat", "agent-1", [&] {
    // Going through text takes a snapshot, so later changes to the tree cannot alter what is
    // compared.
    over = doc::testing::JSON(Text(Node(*d, "inst").Get("descendants").Get("pic")));
    componentFilled = Node(*d, "pic").Has("fill");
  });
  ASSERT_TRUE(rec) << rec.error().Text();
  EXPECT_EQ(over.Get("opacity").AsNumber(), 0.5) << "the override is merged, not replaced";
  EXPECT_EQ(over.Get("fill").Get("url").AsString(), rec->URL);
  EXPECT_FALSE(componentFilled) << "the component stays as it is";
}

TEST_F(PlacementTest, FramesAreMarkedAsPlaceholders) {
  Make(Local());
  auto d = Open(R"([{"id":"f","type":"frame","width":1000,"height":560}])");
  // Starts as false: only a callback that sees the mark on the frame can turn it true.
  bool marked = false;
  ASSERT_TRUE(Generate(*d, "vectorize-image", "f", "./a.png", "agent-1",
                       [&] { marked = Node(*d, "f").Get("placeholder").AsBool(); }));
  EXPECT_TRUE(marked);
}

TEST(ApplyStepTest, AspectFollowsTheTarget) {
  // Calls the apply steps directly, with no job around them. "nowidth" lacks a side and "text"
  // gives its width as a string, which does not count as a number, so both yield "".
  schema::Document work(doc::testing::JSON(R"~({"children":[
    {"id":"wide","type":"frame","width":1000,"height":560},
    {"id":"square","type":"rectangle","width":500,"height":500},
    {"id":"nowidth","type":"rectangle","height":500},
    {"id":"text","type":"rectangle","width":"100","height":50}]})~"));
  const struct {
    std::string node, want;
  } cases[] = {{"wide", "16:9"}, {"square", "1:1"}, {"nowidth", ""}, {"text", ""}};
  for (const auto& c : cases) {
    // A value no case expects, so that "" proves the step wrote the result and did not merely
    // leave it alone.
    std::string aspect = "stale";
    ASSERT_TRUE(setImageFill(work, c.node, "vantle:pending-image-x", aspect));
    EXPECT_EQ(aspect, c.want) << c.node;
  }
  // The frame step must overwrite its output in the same way.
  std::string aspect = "stale";
  ASSERT_TRUE(setFramePlaceholder(work, "svg", "wide", aspect));
  EXPECT_EQ(aspect, "16:9");
}

}  // namespace
}  // namespace vantle::generate
