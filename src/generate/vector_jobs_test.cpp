// The vector art jobs against local fakes: placing art into frames, the "svg" job over each kind
// of provider (an Anthropic-style stream with sketches, an OpenRouter-style vector answer, fake
// claude and codex programs) and the "vectorize-image" job with Recraft or a fake tracer.
#include <sys/stat.h>

#include <atomic>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/base64.h"
#include "fsx/testdir.h"
#include "generate/generate_testing.h"
#include "generate/vector_art.h"
#include "json/write.h"
#include "trace/find.h"
#include "trace/test_images.h"

namespace vantle::generate {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using testing::Fixture;
using testing::Png;

// Two shapes on a 24 by 12 view box: a white rectangle that covers it all, and a circle. The tests
// count on both: placed without background removal the art gives two paths, with removal one.
constexpr std::string_view kArt =
    R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 12">)"
    R"(<rect width="24" height="12" fill="#ffffff"/><circle cx="6" cy="6" r="3" fill="#ff2020"/></svg>)";

// A fake program: a shell script in its own folder.
std::string Program(const fsx::TestDir& dir, const std::string& name, const std::string& body) {
  // The name is also the file's name in dir, so two programs in one folder need different names.
  // The body needs no interpreter line, as the next step puts one before it.
  const std::string path = dir / name;
  fsx::TestDir::Write(path, "#!/bin/sh\n" + body);
  ::chmod(path.c_str(), 0755);
  return path;
}

// Gives a complete JSON string with its quotes and escapes, so callers splice it in without adding
// quotes of their own.
std::string JSONText(std::string_view s) { return json::Write(json::Value(s)).value(); }

// An Anthropic-style event stream of the text in pieces of n bytes.
std::string AnthropicStream(std::string_view text, size_t n) {
  // The text deltas stand between one start and one stop event, each ended by the blank line that
  // closes a server-sent event.
  std::string out = "event: message_start\ndata: {\"type\":\"message_start\"}\n\n";
  // n must not be 0, or the loop would never advance. The last piece may be shorter: 20 bytes with
  // n = 8 go out as 8, 8 and 4. Pieces may end inside a tag, which makes the receiver cope with
  // unfinished markup.
  for (size_t i = 0; i < text.size(); i += n) {
    out += R"(data: {"type":"content_block_delta","index":0,"delta":{"type":"text_delta","text":)" +
           JSONText(text.substr(i, n)) + "}}\n\n";
  }
  return out + "data: {\"type\":\"message_stop\"}\n\n";
}

// Adds two ways into a generation to the shared fixture: Draw runs a whole job through the
// orchestrator, while Start only registers a record, so that a test can call resolveSVG itself
// without a provider.
struct VectorJobTest : Fixture {
  // A script's Generate with SVG options.
  base::Result<doc::Pending> Draw(doc::Document& d, std::string_view kind, std::string_view frame,
                                  std::string_view second, execute::SVGOptions opts = {}) {
    // A refused request returns its error from here, before the document is changed or a job is
    // started.
    auto p = TRY(o->Prepare(doc::WithActor(base::Background(), "agent-1"), d, kind, frame, second,
                            opts.palette, opts.removeBackground));
    // The change goes into the document before the launch, so the frame already carries its
    // placeholder mark when the job begins to work on it. The actor is the same one that Prepare
    // was given.
    TRY(d.MutateBy("agent-1", [&](schema::Document& work) { return p->Apply(work); }));
    p->Launch();
    return p->Record();
  }
  // A pending record for resolveSVG alone, its frame marked as a placeholder.
  doc::Pending Start(doc::Document& d, std::string_view frame) {
    // The record goes straight into the document's pending table and no job is launched for it, so
    // it stays open until the test resolves or cancels it.
    doc::Pending rec = doc::PendingsOf(d)->StartPendingBy("agent-1", "svg", "x", frame);
    EXPECT_TRUE(d.Mutate([&](schema::Document& work) {
      // An unknown frame is passed over and the mutation still succeeds.
      if (auto f = work.Find(frame); f.ok) f.node.Set("placeholder", true);
      return base::Ok();
    }));
    return rec;
  }
  // The types of the direct children in order; what lies inside a nested frame is not listed.
  static std::vector<std::string> Types(const json::Value& node) {
    std::vector<std::string> out;
    const json::Value kids = schema::NodeChildren(node);
    for (const json::Value& k : kids.Items()) out.push_back(schema::NodeType(k));
    return out;
  }
};

// ---- placing ----------------------------------------------------------------------------

TEST_F(VectorJobTest, PlacingRefusesArtWithoutShapes) {
  Make(Local());
  auto d = Open(R"([{"id":"f","type":"frame","width":10,"height":10}])");
  // The first case has a rectangle as large as its view box, so removal drops the one shape and
  // the message names the background. In the second nothing is dropped, as text is not a supported
  // shape, so the general message comes although removal is on. The last one fails in the parser,
  // and only the start of its message is compared.
  const struct {
    std::string markup;
    bool remove;
    std::string want;
  } cases[] = {
      {R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 10 10"><rect width="10" height="10" fill="#123"/></svg>)",
       true, "the svg held only its background; generate again without background: \"remove\""},
      {R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 10 10"><text>hi</text></svg>)", true,
       "svg contained no supported shapes"},
      {R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 10 10"></svg>)", false,
       "svg contained no supported shapes"},
      {"<svg><rect", false, "parse svg: "},
  };
  for (const auto& c : cases) {
    // A new record for each case. These failures come before resolveSVG claims the record, so the
    // frame stays empty and can serve the next case.
    const doc::Pending rec = Start(*d, "f");
    auto st = o->resolveSVG(*d, rec.ID, "f", c.markup, execute::SVGOptions{{}, c.remove});
    ASSERT_FALSE(st) << c.markup;
    EXPECT_THAT(st.error().Text(), ::testing::StartsWith(c.want));
    EXPECT_TRUE((schema::NodeChildren(Node(*d, "f")).Size() == 0));
  }
}

TEST_F(VectorJobTest, PlacingFollowsTheFrameLayout) {
  Make(Local());
  // One frame for each branch of the placing: laid out with children, no layout and no children,
  // layout "none" with a child, and sizes that cannot be used. A width of 0 and a height that is a
  // string both fail the size test in resolveSVG.
  auto d = Open(R"([
    {"id":"row","type":"frame","layout":"horizontal","width":48,"height":24,
     "children":[{"id":"a","type":"rectangle"},{"id":"b","type":"rectangle"}]},
    {"id":"empty","type":"frame","width":48,"height":24},
    {"id":"free","type":"frame","layout":"none","width":48,"height":24,"children":[{"id":"c","type":"rectangle"}]},
    {"id":"zero","type":"frame","layout":"none","width":0,"height":"tall"}])");

  // A laid-out frame with children gets the art as one "Vector" frame after them.
  const doc::Pending r1 = Start(*d, "row");
  ASSERT_TRUE(o->resolveSVG(*d, r1.ID, "row", kArt, {}));
  json::Value row = Node(*d, "row");
  // The art comes after the two rectangles as a single item, so the row lays out three things and
  // the shapes inside keep their places relative to each other.
  EXPECT_EQ(Types(row), (std::vector<std::string>{"rectangle", "rectangle", "frame"}));
  const json::Value wrapper = schema::NodeChildren(row).At(2);
  EXPECT_EQ(wrapper.Get("name").AsString(), "Vector");
  EXPECT_EQ(wrapper.Get("layout").AsString(), "none");
  // The wrapper takes the frame's own 48 by 24, not the 24 by 12 of the view box.
  EXPECT_EQ(wrapper.Get("width").AsNumber(), 48);
  EXPECT_EQ(wrapper.Get("height").AsNumber(), 24);
  // The rectangle and the circle both arrive as path nodes, so the type does not tell which shape
  // a node came from.
  EXPECT_EQ(Types(wrapper), (std::vector<std::string>{"path", "path"}));
  EXPECT_EQ(row.Get("layout").AsString(), "horizontal");
  EXPECT_FALSE(row.Has("placeholder"));
  // Placing the art ends the record.
  EXPECT_EQ(doc::PendingsOf(*d)->GetPending(r1.ID)->Status, "resolved");

  // An empty frame without a layout gets "none" and the shapes themselves.
  const doc::Pending r2 = Start(*d, "empty");
  ASSERT_TRUE(o->resolveSVG(*d, r2.ID, "empty", kArt, {}));
  json::Value empty = Node(*d, "empty");
  // A frame without a layout key does not count as "none", so resolveSVG must write the value;
  // otherwise an auto layout would move the shapes apart.
  EXPECT_EQ(empty.Get("layout").AsString(), "none");
  EXPECT_EQ(Types(empty), (std::vector<std::string>{"path", "path"}));
  // Each shape spans the whole frame and carries the drawing's view box. The circle's node is 48
  // by 24 over a box of 24 by 12, so the art is shown at twice its size without changed path data.
  const json::Value shape = schema::NodeChildren(empty).At(1);
  EXPECT_EQ(shape.Get("width").AsNumber(), 48);
  EXPECT_EQ(Text(shape.Get("viewBox")), "[0,0,24,12]");

  // A frame without layout keeps its children and gets the shapes after them.
  const doc::Pending r3 = Start(*d, "free");
  ASSERT_TRUE(o->resolveSVG(*d, r3.ID, "free", kArt, {}));
  EXPECT_EQ(Types(Node(*d, "free")), (std::vector<std::string>{"rectangle", "path", "path"}));

  // Sizes of 0 (or not numbers) come from the view box and stay.
  const doc::Pending r4 = Start(*d, "zero");
  ASSERT_TRUE(o->resolveSVG(*d, r4.ID, "zero", kArt, {}));
  json::Value zero = Node(*d, "zero");
  // The missing sizes are written to the frame before the nodes are built, so the frame and its
  // first shape agree on a width of 24.
  EXPECT_EQ(zero.Get("width").AsNumber(), 24);
  EXPECT_EQ(zero.Get("height").AsNumber(), 12);
  EXPECT_EQ(schema::NodeChildren(zero).At(0).Get("width").AsNumber(), 24);
}

TEST_F(VectorJobTest, PlacingRefusesEndedRecordsAndLostFrames) {
  Make(Local());
  auto d = Open(R"([{"id":"f","type":"frame","width":10,"height":10}])");
  const doc::Pending rec = Start(*d, "f");
  // The cancel reports how many records it ended; 1 shows that this one was still open.
  ASSERT_EQ(o->CancelPendings(*d, {rec.ID}), 1u);
  auto st = o->resolveSVG(*d, rec.ID, "f", kArt, {});
  ASSERT_FALSE(st);
  // The claim inside the mutation refuses an ended record, and the mutation's error is handed back
  // with its identity kept, so a caller can tell this case from a drawing that failed.
  EXPECT_TRUE(base::Is(st.error(), doc::ErrNotPending));
  EXPECT_TRUE((schema::NodeChildren(Node(*d, "f")).Size() == 0));

  const doc::Pending other = Start(*d, "f");
  // The frame is looked up before the record is claimed, so this failure places nothing and leaves
  // the record open for the caller to end.
  st = o->resolveSVG(*d, other.ID, "gone", kArt, {});
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().Text(), "frame \"gone\" disappeared");
}

// ---- the "svg" job ----------------------------------------------------------------------

TEST_F(VectorJobTest, AnthropicDrawingSendsSketchesAndLandsRecoloured) {
  auto c = Local();
  c.AnthropicKey = "k";
  Make(c);
  svc.On("/v1/messages", [](const httplib::Request&, httplib::Response& res) {
    // The words before the markup must be skipped, and pieces of 8 bytes cut tags and attribute
    // values across events.
    res.set_content(AnthropicStream(std::string("Sure. ") + std::string(kArt), 8), "text/event-stream");
  });
  auto d = Open(R"([{"id":"f","type":"frame","width":48,"height":24}])");
  doc::Subscription sub = d->Subscribe();
  // A palette of one blue and one red, with the background removed. The circle's #ff2020 lies
  // nearest to the red.
  const execute::SVGOptions opts{{"#0000cc", "#cc0000"}, true};
  const doc::Pending rec = Draw(*d, "svg", "f", "a red dot", opts).value();
  EXPECT_TRUE(Node(*d, "f").Get("placeholder").AsBool());

  // The drawing runs apart from this thread, so the frame is looked at only after the record has
  // ended.
  const doc::Pending done = Settled(*d, rec.ID);
  ASSERT_EQ(done.Status, "resolved") << done.Error;
  EXPECT_EQ(done.URL, rec.URL) << "the record keeps the placeholder address";
  const json::Value f = Node(*d, "f");
  EXPECT_FALSE(f.Has("placeholder"));
  ASSERT_EQ(Types(f), (std::vector<std::string>{"path"})) << "the background was dropped";
  const std::string placedFill = schema::NodeChildren(f).At(0).Get("fill").AsString();
  // The palette colour is stored in capitals. Only the first seven characters are compared, so the
  // text may go on after them.
  EXPECT_THAT(placedFill, ::testing::StartsWith("#CC0000"));

  // The prompt reached the model unchanged, palette aside.
  const auto reqs = svc.Requests();
  ASSERT_EQ(reqs.size(), 1u);
  EXPECT_THAT(reqs[0].body, HasSubstr("a red dot"));
  // The palette is applied to the parsed shapes and not asked of the model, so its blue, which no
  // shape uses, must not turn up in the request.
  EXPECT_THAT(reqs[0].body, Not(HasSubstr("#0000cc")));

  // A marker sent after the job has ended. Events come out of the queue in order, so once it is
  // read the sketches before it have been read too, and the loop need not wait for silence.
  d->Notify(doc::Event{"test-end", json::Value()});
  std::vector<json::Value> sketches;
  for (;;) {
    // The ten seconds are a limit for the case that the marker never comes; an empty answer ends
    // the loop like the marker does.
    auto e = sub.events->PopFor(std::chrono::seconds(10));
    if (!e || e->Type == "test-end") break;
    if (e->Type == "sketch") sketches.push_back(e->Data);
  }
  // Only the circle's tag completes a sketch: the background alone is dropped, and the
  // closing tag changes nothing.
  ASSERT_EQ(sketches.size(), 1u);
  EXPECT_EQ(sketches[0].Get("pendingId").AsString(), rec.ID);
  // Sketches go through the same colour snapping as the final art, so the preview does not change
  // colour when the drawing lands.
  EXPECT_EQ(sketches[0].Get("paths").At(0).Get("fill").AsString(), placedFill);
}

TEST_F(VectorJobTest, OpenRouterVectorModelAnswer) {
  auto c = Local();
  c.OpenRouterKey = "k";
  // The svg job passes this model to the image call, and the request body below must name it.
  c.OpenRouterVectorModel = "vec/model";
  Make(c);
  svc.Reply(std::string(testing::kOpenRouterPath), 200,
            R"({"data":[{"b64_json":")" + base::EncodeBase64(kArt) + R"(","media_type":"image/svg+xml"}]})");
  auto d = Open(R"([{"id":"f","type":"frame","width":48,"height":24}])");
  const doc::Pending rec = Draw(*d, "svg", "f", "a dot").value();
  const doc::Pending done = Settled(*d, rec.ID);
  ASSERT_EQ(done.Status, "resolved") << done.Error;
  // Draw was called without options, so the white background stays and both shapes are placed.
  EXPECT_EQ(Types(Node(*d, "f")), (std::vector<std::string>{"path", "path"}));
  const auto reqs = svc.Requests();
  ASSERT_EQ(reqs.size(), 1u);
  EXPECT_THAT(reqs[0].body, HasSubstr(R"("model":"vec/model")"));
  // The 48 by 24 frame is 2:1, and the request carries that as the ratio 16:9.
  EXPECT_THAT(reqs[0].body, HasSubstr(R"("aspect_ratio":"16:9")"));
  EXPECT_THAT(reqs[0].body, HasSubstr(R"("output_format":"svg")"));
}

TEST_F(VectorJobTest, ClaudeCodeDrawingWithSketches) {
  fsx::TestDir bin;
  std::string lines;
  const std::string art(kArt);
  // The drawing goes out as deltas of 16 bytes, one JSON object to a line, followed by a result
  // line with the whole text.
  for (size_t i = 0; i < art.size(); i += 16) {
    lines += R"({"type":"stream_event","event":{"type":"content_block_delta","index":0,"delta":{"type":"text_delta","text":)" +
             JSONText(art.substr(i, 16)) + "}}}\n";
  }
  lines += R"({"type":"result","is_error":false,"result":)" + JSONText(art) + "}\n";
  fsx::TestDir::Write(bin / "out.jsonl", lines);
  auto c = Local();
  // The lines are printed from a file, so the JSON needs no shell quoting. The script ignores its
  // arguments and gives the same answer to any prompt.
  c.ClaudePath = Program(bin, "claude", "cat '" + (bin / "out.jsonl") + "'\n");
  Make(c);
  auto d = Open(R"([{"id":"f","type":"frame","width":48,"height":24}])");
  doc::Subscription sub = d->Subscribe();
  const doc::Pending rec = Draw(*d, "svg", "f", "a dot").value();
  const doc::Pending done = Settled(*d, rec.ID);
  ASSERT_EQ(done.Status, "resolved") << done.Error;
  EXPECT_EQ(Types(Node(*d, "f")), (std::vector<std::string>{"path", "path"}));
  d->Notify(doc::Event{"test-end", json::Value()});
  size_t sketches = 0, last = 0;
  for (;;) {
    auto e = sub.events->PopFor(std::chrono::seconds(10));
    if (!e || e->Type == "test-end") break;
    // Counts the sketches and keeps the number of paths in the latest one.
    if (e->Type == "sketch") ++sketches, last = e->Data.Get("paths").Size();
  }
  // With the background kept, the end of the rectangle gives a first sketch and the end of the
  // circle a second one with both paths. The closing svg tag adds no shape and so no third sketch.
  EXPECT_EQ(sketches, 2u);
  EXPECT_EQ(last, 2u);
}

TEST_F(VectorJobTest, CodexDrawsFlatArtThatIsTraced) {
  fsx::TestDir bin;
  fsx::TestDir::Write(bin / "made.png", Png(300, 300));
  // The tracer answers with filled paths, as vtracer does.
  fsx::TestDir::Write(bin / "traced.svg",
                      R"(<svg xmlns="http://www.w3.org/2000/svg" width="300" height="300">)"
                      R"(<path d="M0 0L300 0L300 300L0 300Z" fill="#808080"/><path d="M10 10L50 10L50 50Z" fill="#808080"/></svg>)");
  auto c = Local();
  c.CodexHome = bin / "home";
  // The script saves its last argument, the prompt, for the check below, copies the picture into
  // its working folder and reports the copy's path as the agent's message. The eval expands the
  // parameter whose number is the argument count. As echo gets the text unquoted, runs of white
  // space shrink to one blank.
  c.CodexPath = Program(
      bin, "codex",
      "printf '%s' \"$(eval echo \\${$#})\" > '" + (bin / "prompt") + "'\n" + "cp '" + (bin / "made.png") +
          "' \"$PWD/out.png\"\n"
          "printf '%s\\n' \"{\\\"type\\\":\\\"item.completed\\\",\\\"item\\\":{\\\"type\\\":\\\"agent_message\\\","
          "\\\"text\\\":\\\"$PWD/out.png\\\"}}\"\n");
  // Walks through the arguments, takes the one after -o as the output path and copies the prepared
  // tracing there, whatever the input was.
  const std::string vtracer = Program(bin, "vtracer",
                                      "while [ $# -gt 0 ]; do [ \"$1\" = -o ] && out=$2; shift; done\n"
                                      "cp '" + (bin / "traced.svg") + "' \"$out\"\n");
  // The hook replaces the search for an installed tracer. It holds its own copy of the path.
  Make(c, {.tracer = [vtracer] { return std::optional<trace::Tracer>(trace::Tracer{"vtracer", vtracer}); }});
  auto d = Open(R"([{"id":"f","type":"frame","width":48,"height":24}])");
  // Removal is off, so the first traced path stays although it covers the whole picture.
  const execute::SVGOptions opts{{"#0F4C5C", "#FFFFFF"}, false};
  const doc::Pending rec = Draw(*d, "svg", "f", "a dot.", opts).value();
  const doc::Pending done = Settled(*d, rec.ID);
  ASSERT_EQ(done.Status, "resolved") << done.Error;
  // This maker returns pixels, so unlike the drawing makers it gets the prompt wrapped by flatArt,
  // with the palette in the text.
  EXPECT_THAT(fsx::TestDir::Read(bin / "prompt"), HasSubstr(flatArt("a dot.", opts.palette)));
  EXPECT_EQ(Types(Node(*d, "f")), (std::vector<std::string>{"path", "path"}));
}

TEST_F(VectorJobTest, ACancelledDrawingNeverLands) {
  auto c = Local();
  c.AnthropicKey = "k";
  Make(c);
  // Holds the server's answer back until the test has cancelled the record, so the order of the
  // two does not depend on timing.
  auto gate = std::make_shared<testing::Gate>();  // shared: it outlives the test body
  svc.On("/v1/messages", [gate](const httplib::Request&, httplib::Response& res) {
    gate->Wait();
    res.set_content(AnthropicStream(kArt, 64), "text/event-stream");
  });
  auto d = Open(R"([{"id":"f","type":"frame","width":48,"height":24}])");
  const doc::Pending rec = Draw(*d, "svg", "f", "a dot").value();
  // Waits until the request has reached the server; without this the cancel could come before the
  // drawing had begun.
  gate->Arrivals(1);
  ASSERT_EQ(o->CancelPendings(*d, {rec.ID}), 1u);
  // The answer is let through after the cancel, so a complete and valid drawing meets a record
  // that has already ended.
  gate->Open();
  const doc::Pending done = Settled(*d, rec.ID);
  EXPECT_EQ(done.Status, "cancelled");
  const json::Value f = Node(*d, "f");
  EXPECT_TRUE((schema::NodeChildren(f).Size() == 0));
  // Cancelling also takes the placeholder mark off the frame.
  EXPECT_FALSE(f.Has("placeholder"));
}

// ---- the "vectorize-image" job and tracing ----------------------------------------------

TEST_F(VectorJobTest, VectorizingPrefersRecraftToTheLocalTracer) {
  auto c = Local();
  c.RecraftKey = "k";
  // Counts tracer lookups; atomic because a job may ask from another thread than the test's.
  std::atomic<int> lookups = 0;
  // A tracer is on offer too, with a path that does not exist, so using it by mistake would fail
  // the job as well as raise the count.
  Make(c, {.tracer = [&lookups] {
             ++lookups;
             return std::optional<trace::Tracer>(trace::Tracer{"vtracer", "/nonexistent/vtracer"});
           }});
  // The answer holds the drawing as a base64 data address, which must be decoded before it is
  // parsed.
  svc.Reply("/v1/images/vectorize", 200,
            R"({"image":"data:image/svg+xml;base64,)" + base::EncodeBase64(kArt) + R"("})");
  auto d = Open(R"([{"id":"f","type":"frame","width":48,"height":24}])");
  // The source is stored as an asset of the document, and its address is what the job gets as
  // second argument.
  auto asset = d->WriteAsset("src.png", Png(300, 300));
  ASSERT_TRUE(asset);
  const doc::Pending rec = Draw(*d, "vectorize-image", "f", asset->URL).value();
  const doc::Pending done = Settled(*d, rec.ID);
  ASSERT_EQ(done.Status, "resolved") << done.Error;
  EXPECT_EQ(Types(Node(*d, "f")), (std::vector<std::string>{"path", "path"}));
  EXPECT_EQ(Calls("/v1/images/vectorize"), 1u);
  // With a key set, vectorize returns the service's answer before it would ask for a tracer.
  EXPECT_EQ(lookups.load(), 0);
}

TEST_F(VectorJobTest, VectorizingWithTheLocalPotrace) {
  std::optional<trace::Tracer> found = trace::Find();
  // This test runs a real program, so it is skipped where the search finds none or finds another
  // tracer.
  if (!found || found->Name != "potrace") GTEST_SKIP() << "potrace is not the tracer found here";
  Make(Local(), {.tracer = trace::Find});
  auto d = Open(R"([{"id":"f","type":"frame","width":48,"height":24}])");
  // A dark block on plain white has hard edges and strong contrast, so the tracer has a clear
  // outline to follow.
  trace::Image img = trace::testing::Filled(320, 320, {255, 255, 255});
  trace::testing::Rect(img, 80, 80, 160, 160, {20, 40, 160});
  auto asset = d->WriteAsset("src.png", trace::testing::Png(img));
  ASSERT_TRUE(asset);
  const doc::Pending rec = Draw(*d, "vectorize-image", "f", asset->URL).value();
  const doc::Pending done = Settled(*d, rec.ID);
  ASSERT_EQ(done.Status, "resolved") << done.Error;
  // How many paths come out is the tracer's affair, so the checks ask for at least one and for no
  // other node type.
  const std::vector<std::string> types = Types(Node(*d, "f"));
  EXPECT_FALSE(types.empty());
  for (const std::string& t : types) EXPECT_EQ(t, "path");
}

TEST_F(VectorJobTest, VectorizingWithoutRecraftOrTracerFails) {
  Make(Local());
  // Called without a document or a record: vectorize needs just the bytes and looks for a service
  // key and then for a tracer. Neither is set up here.
  auto got = o->vectorize(base::Background(), Png(300, 300));
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().Text(),
            "vectorize-image needs a local tracer (install vtracer: cargo install vtracer, or "
            "potrace: brew install potrace) or RECRAFT_API_KEY");
}

TEST_F(VectorJobTest, VectorizingAPendingImageFailsAtOnce) {
  Make(Local());
  auto d = Open(R"([{"id":"img","type":"rectangle","width":10,"height":10},
                    {"id":"f","type":"frame","width":48,"height":24}])");
  // Another generation still on its way: its placeholder is not an image yet.
  const doc::Pending other = doc::PendingsOf(*d)->StartPendingBy("agent-1", "ai", "x", "img");
  // The source is the address of the other generation, which has no picture behind it while that
  // record is open.
  const doc::Pending rec = Draw(*d, "vectorize-image", "f", other.URL).value();
  const doc::Pending done = Settled(*d, rec.ID);
  EXPECT_EQ(done.Status, "failed");
  // The job stops while loading the source. No tracer is set up here either, so the message also
  // shows that the source is checked before the tracing is tried.
  EXPECT_EQ(done.Error, "source image has not arrived yet (still pending)");
}

}  // namespace
}  // namespace vantle::generate
