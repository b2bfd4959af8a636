/*
 * Drives the Figma import route through a running daemon with inputs built in memory, and checks
 * figmaFailure directly with hand-made errors. The route tests post a body, compare status and
 * error text, then look at the document itself: changed as expected after a 201, untouched after a
 * refusal. Two of them also pin the order of the checks by sending bodies that would fail later
 * on, so that a 404 or 409 proves the earlier check answered.
 */
#include "api/figma.h"

#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "api/daemon_testing.h"
#include "api/figma_testing.h"
#include "base/base64.h"
#include "doc/live.h"
#include "engine/engine.h"
#include "figma/errors.h"
#include "json/parse.h"
#include "json/write.h"

namespace vantle::api {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;
using testing::D;
using testing::Daemon;
using testing::errorOf;
using testing::FigArchive;
using testing::FigClipboard;
using testing::FigPage;

// A request of kind "file" around raw archive bytes. The page is sent even when empty, so these
// requests also cover an empty page name.
std::string fileBody(std::string_view fig, std::string_view page = "") {
  return *json::Write(json::Value::Record(
      {{"kind", "file"}, {"data", base::EncodeBase64(fig)}, {"page", std::string(page)}}));
}

// 100 MiB is 104,857,600 bytes; divided by 3 that is 34,952,533 whole groups, times 4 gives
// 139,810,132, and 4,096 more for the rest of the JSON makes 139,814,228.
TEST(FigmaRoute, TheLimitIsTheBase64OfAHundredMebibytes) { EXPECT_EQ(kFigmaUploadLimit, 139814228); }

// The cases show that errors are told apart by identity and not by text: a new error that merely
// repeats ErrNotFigma's words gets the general 400. The joined case lists ErrNotFigma first and
// still expects 422, which fixes the order of the checks rather than the order in the join.
TEST(FigmaRoute, FailuresMapByIdentityInOrder) {
  const std::string notFigma = "this is not a Figma file (.fig) or a selection copied from Figma";
  const std::string figJam = "FigJam boards have no layers to import; open a Figma design file";
  struct Case {
    const char* name;
    base::Error err;
    int status;
    std::string message;
  } cases[] = {
      {"FigJam", figma::ErrFigJam, 422, figJam},
      {"FigJam, wrapped", base::Wrap("read", figma::ErrFigJam), 422, figJam},
      {"reader's not Figma", base::Errorw(figma::ErrNotFigma, "{}: bad", figma::ErrNotFigma), 415, notFigma},
      {"import's not Figma", base::Errorw(engine::ErrNotFigma, "{}: nothing", engine::ErrNotFigma), 415, notFigma},
      {"FigJam before not Figma", base::Join({figma::ErrNotFigma, figma::ErrFigJam}), 422, figJam},
      {"refused edit", base::Wrap("invalid edit", base::Wrap("x", engine::ErrBadEdit)), 422,
       "invalid edit: x: invalid edit"},
      {"same text, other error", base::Error(figma::ErrNotFigma.Text()), 400,
       "could not read the Figma data: figma: not a Figma file"},
      {"damaged data", base::Error("figma: truncated data"), 400, "could not read the Figma data: figma: truncated data"},
  };
  for (const Case& c : cases) {
    auto [status, message] = figmaFailure(c.err);
    EXPECT_EQ(status, c.status) << c.name;
    EXPECT_EQ(message, c.message) << c.name;
  }
}

// Follows one frame from the archive into the document, including the image that fills it: the
// archive stores the picture under the hash the frame refers to.
TEST(FigmaRoute, ImportsAFileIntoTheDocument) {
  Daemon daemon;
  auto d = daemon.Open(R"([{"id":"old","type":"frame","x":0,"y":10,"width":100,"height":50}])");
  const std::string hash = "0a1b2c3d4e5f";
  auto r = daemon.Post(D(d->ID()) + "/figma",
                       fileBody(FigArchive({{"Home", {{.name = "Card", .x = 5, .y = 5, .image = hash}}}},
                                           {{hash, testing::TinyPNG(3, 2)}})));
  ASSERT_TRUE(r);
  ASSERT_EQ(r->status, 201) << r->body;
  auto v = json::Parse(r->body);
  ASSERT_TRUE(v);
  EXPECT_EQ(v->Get("layers").AsNumber(), 1);
  // The one page in the archive gives a count of 0 here, so the number does not stand for the
  // pages read.
  EXPECT_EQ(v->Get("pages").AsNumber(), 0);
  ASSERT_EQ(v->Get("ids").Size(), 1u);
  EXPECT_FALSE(v->Has("warnings"));
  auto tree = d->Tree();
  ASSERT_TRUE(tree);
  json::Value card = tree->Find(v->Get("ids").At(0).AsString()).node;
  EXPECT_EQ(card.Get("name").AsString(), "Card");
  // The card does not keep its own 5, 5. It lands to the right of the old frame, whose edge is at
  // 0 + 100, with a gap of 80, and level with its top at 10.
  EXPECT_EQ(card.Get("x").AsNumber(), 180);
  EXPECT_EQ(card.Get("y").AsNumber(), 10);
  // The asset's name carries the first eight digits of the hash.
  EXPECT_THAT(card.Get("fill").Get("url").AsString(), StartsWith("./P-assets/figma-0a1b2c3d-"));
}

// A clipboard selection has no image files with it, only the hash, so the fill becomes plain grey
// and one warning reports it.
TEST(FigmaRoute, ClipboardSelectionsImportWithGreyFills) {
  Daemon daemon;
  auto d = daemon.Open("[]");
  auto r = daemon.Post(D(d->ID()) + "/figma",
                       *json::Write(json::Value::Record(
                           {{"kind", "clipboard"},
                            {"html", FigClipboard({{"Page 1", {{.name = "Pic", .image = "aabb"}}}})}})));
  ASSERT_TRUE(r);
  ASSERT_EQ(r->status, 201) << r->body;
  auto v = json::Parse(r->body);
  ASSERT_TRUE(v);
  ASSERT_EQ(v->Get("warnings").Size(), 1u);
  auto tree = d->Tree();
  ASSERT_TRUE(tree);
  EXPECT_EQ(tree->Find(v->Get("ids").At(0).AsString()).node.Get("fill").AsString(), "#D9D9D9");
}

TEST(FigmaRoute, BadRequestsLeaveTheDocumentAlone) {
  Daemon daemon;
  auto d = daemon.Open(R"([{"id":"old","type":"frame","x":0,"y":0,"width":10,"height":10}])");
  // Taken once before the loop and compared after each case, so a refusal that left a partial
  // change behind would show up in the case that made it.
  const std::string before = *d->Content();
  // A canvas that opens with the FigJam marker instead of the design file's.
  std::string figJam = figma::testing::Canvas({"x", "y"}, "fig-jam.");
  // A well-formed archive whose one page has no frames: it parses, and the import is what finds
  // nothing to take.
  std::string emptyPage = FigArchive({{"Empty"}});
  struct Case {
    const char* name;
    std::string body;
    int status;
    std::string message;
  } cases[] = {
      {"not JSON", "{", 400, "invalid json body"},
      {"kind not a string", R"({"kind": 1})", 400, "invalid json body"},
      {"kind zip", R"({"kind": "zip", "data": "AAAA"})", 400, R"(kind must be "file" or "clipboard")"},
      {"no kind", R"({})", 400, R"(kind must be "file" or "clipboard")"},
      {"bad base64", R"({"kind": "file", "data": "not base64!"})", 400, "data must be the .fig file in base64"},
      {"no data", R"({"kind": "file"})", 400, "data must be the .fig file in base64"},
      {"not Figma", fileBody("hello, this is plain text"), 415,
       "this is not a Figma file (.fig) or a selection copied from Figma"},
      {"clipboard without Figma data", R"({"kind": "clipboard", "html": "<p>hi</p>"})", 415,
       "this is not a Figma file (.fig) or a selection copied from Figma"},
      {"nothing importable", fileBody(emptyPage), 415,
       "this is not a Figma file (.fig) or a selection copied from Figma"},
      {"FigJam", fileBody(figJam), 422, "FigJam boards have no layers to import; open a Figma design file"},
  };
  for (const Case& c : cases) {
    auto r = daemon.Post(D(d->ID()) + "/figma", c.body);
    ASSERT_TRUE(r) << c.name;
    EXPECT_EQ(r->status, c.status) << c.name << ": " << r->body;
    EXPECT_EQ(errorOf(r), c.message) << c.name;
    EXPECT_EQ(*d->Content(), before) << c.name;
  }
  // On an open document this body would get 400 for its kind, so 404 shows that the document is
  // looked up first.
  auto gone = daemon.Post(D("nosuchdoc") + "/figma", R"({"kind": "zip"})");
  ASSERT_TRUE(gone);
  EXPECT_EQ(gone->status, 404);
}

TEST(FigmaRoute, AnAgentAtWorkGets409BeforeTheBodyIsRead) {
  Daemon daemon;
  auto d = daemon.Open("[]");
  // Opens a live edit, the state in which the route must refuse imports.
  auto live = d->BeginLive("abc123");
  ASSERT_TRUE(live) << live.error().Text();
  // A body that would fail to decode shows the check came first.
  auto r = daemon.Post(D(d->ID()) + "/figma", "not json at all");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 409);
  EXPECT_EQ(errorOf(r), "an agent is editing this project; wait for it to finish or stop it");
  // Rolling back ends the live edit, and the same document then accepts an import, so the 409
  // lasted no longer than the edit.
  ASSERT_TRUE((*live)->Rollback());
  auto after = daemon.Post(D(d->ID()) + "/figma", fileBody(FigArchive({{"P", {{.name = "A"}}}})));
  ASSERT_TRUE(after);
  EXPECT_EQ(after->status, 201) << after->body;
}

}  // namespace
}  // namespace vantle::api
