/*
 * Runs the tracer against a fake program steered by environment variables, then checks the SVG or
 * error text, the arguments of each run and that the temporary folder ends up empty. The speckle
 * rule and the unknown name are tested without the fake. Because the environment belongs to the
 * whole process, a test builds its fixture before calling Vectorize and keeps only one alive at a
 * time.
 */
#include "trace/vtracer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "base/context.h"
#include "base/scoped_env.h"
#include "base/strings.h"
#include "fsx/testdir.h"
#include "trace/test_images.h"
#include "trace/tracer.h"

namespace vantle::trace {
namespace {

using ::testing::HasSubstr;
using testing::Filled;
using testing::Rect;

// The fake vtracer with its switches, and a private temporary folder in which the tracer's
// work folder must appear and vanish.
struct FakeVtracer {
  // The two folders come first because the variables below take their values from the folders'
  // paths, and members are built in order of declaration.
  fsx::TestDir dir;
  // Kept apart from dir, where the fake's own files go, so that any name left in here is a work
  // folder that was not removed.
  fsx::TestDir tmp;
  base::ScopedEnv tmpdir{"TMPDIR", tmp.Path()};
  base::ScopedEnv log{"FAKE_VTRACER_LOG", dir / "args.log"};
  // The fake leaves a copy of its input here and the permission bits in a ".mode" file beside it,
  // since the work file itself is gone once Vectorize returns.
  base::ScopedEnv keep{"FAKE_VTRACER_KEEP", dir / "input.png"};
  base::ScopedEnv svg{"FAKE_VTRACER_SVG", dir / "answer.svg"};
  base::ScopedEnv mode;
  Tracer tracer{"vtracer", testing::FakeVtracer()};

  explicit FakeVtracer(const std::string& m = "", const std::string& answer = "<svg/>")
      : mode("FAKE_VTRACER_MODE", m) {
    fsx::TestDir::Write(dir / "answer.svg", answer);
  }
  // One line of arguments per run, with the work folder's path replaced by "DIR".
  std::vector<std::string> Runs() const {
    std::vector<std::string> out;
    std::string text = fsx::TestDir::Read(dir / "args.log");
    for (std::string_view line : base::Split(text, "\n")) {
      // Skips the empty piece after a closing newline, so that the result's size is the number of
      // runs.
      if (line.empty()) continue;
      std::string s(line);
      const size_t at = s.find(tmp.Path() + "/vantle-trace-");
      if (at != std::string::npos) {
        // The search starts past the slash that follows the temporary folder's path, so it finds
        // the one that ends the work folder's random name. That whole path is then replaced in
        // both the input and the output argument.
        const size_t end = s.find('/', at + tmp.Path().size() + 1);
        s = base::ReplaceAll(s, s.substr(at, end - at), "DIR");
      }
      out.push_back(s);
    }
    return out;
  }
};

// A white picture with a blue square and a red one.
std::string Picture(int w, int h) {
  // At 400x200 the blue rectangle starts at (40, 20) and is 133 wide, and the red one spans (200,
  // 100) to (300, 150); the path data in the fake answers follows these corners.
  Image img = Filled(w, h, {255, 255, 255});
  Rect(img, w / 10, h / 10, w / 3, h / 3, {0, 0, 200});
  Rect(img, w / 2, h / 2, w / 4, h / 4, {200, 0, 0});
  return testing::Png(img);
}

TEST(VtracerTest, SpeckleSizeFollowsTheWorkImage) {
  // Pairs on both sides of a step: 559 gives 639 / 160 = 3 and 560 gives 640 / 160 = 4. The ends
  // show the limits: 1 gives 0, raised to 2, and 5000 gives 31, cut to 16.
  const std::pair<int, int> cases[] = {{1, 2}, {399, 2}, {400, 3}, {559, 3}, {560, 4}, {2048, 13}, {5000, 16}};
  for (auto [side, want] : cases) EXPECT_EQ(vtracerSpeckle(side), want) << side;
}

TEST(VtracerTest, TracesWithTunedOptionsAndRewritesFills) {
  const std::string answer =
      "<?xml version=\"1.0\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"400\" height=\"200\">"
      "<path d=\"M0 0 L400 0 L400 200 Z\" fill=\"#FEFEFE\" transform=\"translate(0,0)\"/>"
      "<g><path id=\"old\" d=\"M40 20 L173 20 Z\" fill=\"#0000c9\"/></g>"
      "<path d=\"M1 1\" fill=\"none\" id=\"keep\">text &amp; more</path>"
      "<path d=\"M200 100 L300 150 Z\" fill=\"#c80000\"/>"
      "</svg>";
  FakeVtracer fake("", answer);
  const std::string svg = fake.tracer.Vectorize(base::Background(), Picture(400, 200)).value();
  // The slightly wrong #FEFEFE and #0000c9 come back as the picture's own colours. The nested path
  // loses its group and has its old id replaced in place, while the path with fill "none" keeps
  // both fill and id.
  EXPECT_EQ(svg,
            "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 400 200\"><g transform=\"scale(1,1)\">\n"
            "<path d=\"M0 0 L400 0 L400 200 Z\" fill=\"#ffffff\" transform=\"translate(0,0)\" id=\"Background\"/>\n"
            "<path id=\"Color 1\" d=\"M40 20 L173 20 Z\" fill=\"#0000c8\"/>\n"
            "<path d=\"M1 1\" fill=\"none\" id=\"keep\">text &amp; more</path>\n"
            "<path d=\"M200 100 L300 150 Z\" fill=\"#c80000\" id=\"Color 2\"/>\n"
            "</g></svg>");
  EXPECT_THAT(fake.Runs(), ::testing::ElementsAre("-i DIR/source.png -o DIR/out.svg -f 3 -p 6 -g 24 -c 45"));
  // The work image went to the program as an owner-only PNG of the source's size.
  EXPECT_EQ(fsx::TestDir::Read(fake.dir / "input.png.mode"), "600\n");
  // A longest side of 400 is below traceSide, so the step is 1 and the size stays.
  const Image work = decodeImage(fsx::TestDir::Read(fake.dir / "input.png")).value();
  EXPECT_EQ(work.W, 400);
  EXPECT_EQ(work.H, 200);
  EXPECT_TRUE(fake.tmp.Names().empty()) << "work folder left behind";
}

TEST(VtracerTest, LargeSourcesAreTracedAtWorkSizeAndScaledBack) {
  FakeVtracer fake("", "<svg><path d=\"M0 0\" fill=\"#ffffff\"/></svg>");
  const std::string svg = fake.tracer.Vectorize(base::Background(), Picture(4100, 300)).value();
  // Step 3: 1367x100, speckle (1367 + 80) / 160 = 9.
  EXPECT_THAT(fake.Runs(), ::testing::ElementsAre("-i DIR/source.png -o DIR/out.svg -f 9 -p 6 -g 24 -c 45"));
  // The width's factor is 4100 / 1367, a little under 3, because the last work column covers only
  // two source pixels; the height's is exactly 300 / 100.
  EXPECT_THAT(svg, HasSubstr("viewBox=\"0 0 4100 300\"><g transform=\"scale(2.9992684711046085,3)\">"));
  EXPECT_THAT(svg, HasSubstr("<path d=\"M0 0\" fill=\"#ffffff\" id=\"Background\"/>\n"));
}

TEST(VtracerTest, RefusedOptionsFallBackToPlainRun) {
  FakeVtracer fake("refuse-tuned", "<svg><path d=\"M0 0\" fill=\"#0000c8\"/></svg>");
  const std::string svg = fake.tracer.Vectorize(base::Background(), Picture(100, 50)).value();
  EXPECT_THAT(svg, HasSubstr("<path d=\"M0 0\" fill=\"#0000c8\" id=\"Color 1\"/>"));
  // The side of 100 gives speckle 1, raised to 2. The second run carries only the input and output
  // paths.
  EXPECT_THAT(fake.Runs(), ::testing::ElementsAre("-i DIR/source.png -o DIR/out.svg -f 2 -p 6 -g 24 -c 45",
                                                  "-i DIR/source.png -o DIR/out.svg"));
  EXPECT_TRUE(fake.tmp.Names().empty());
}

TEST(VtracerTest, Failures) {
  struct Case {
    std::string name;
    std::string mode;
    std::string answer;
    std::string image;
    std::string want;
    // 0 when the image is refused before the program starts, 1 when the program succeeds but its
    // answer is unusable, 2 when the tuned run fails and the plain one follows.
    size_t runs;
  };
  Image clear = Filled(600, 600, {255, 255, 255, 0});
  // The side of 600 reaches smoothSide, so the median filter runs. With edges repeated, the
  // corner's window holds this pixel four times against five transparent samples, so the median is
  // transparent.
  Rect(clear, 0, 0, 1, 1, {0, 0, 0, 255});  // one opaque pixel, filtered away
  const Case cases[] = {
      {"both runs fail", "fail", "", Picture(50, 50), "vtracer: exit status 1: second run output", 2},
      {"fully transparent", "", "<svg/>", testing::Png(clear), "image is fully transparent", 0},
      {"not an image", "", "<svg/>", "plain text", "decode source image (PNG, JPEG or GIF): unknown image format", 0},
      {"no root element", "", "<?xml version=\"1.0\"?>\n<!-- nothing -->\n", Picture(50, 50), "vtracer produced no svg", 1},
      {"broken xml", "", "<svg><path></svg>", Picture(50, 50), "parse vtracer output: ", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new fixture for each case starts with an empty log, so the run count belongs to that case
    // alone.
    FakeVtracer fake(c.mode, c.answer);
    auto got = fake.tracer.Vectorize(base::Background(), c.image);
    ASSERT_FALSE(got);
    // Only the start is compared, because the parser's own description and offset follow the
    // prefix for broken XML.
    EXPECT_EQ(got.error().Text().substr(0, c.want.size()), c.want) << got.error().Text();
    EXPECT_EQ(fake.Runs().size(), c.runs);
    EXPECT_TRUE(fake.tmp.Names().empty()) << "work folder left behind";
  }
}

TEST(VtracerTest, MissingOutputAndOutputPastTheLimit) {
  {
    // The program succeeds without writing anything.
    FakeVtracer fake("no-output");
    auto got = fake.tracer.Vectorize(base::Background(), Picture(50, 50));
    ASSERT_FALSE(got);
    // The start and end are checked separately because the work folder's random name stands
    // between them.
    EXPECT_THAT(got.error().Text(), ::testing::StartsWith("read vtracer output: open "));
    EXPECT_THAT(got.error().Text(), ::testing::EndsWith("/out.svg: no such file or directory"));
  }
  {
    // The spaces alone fill 64 MiB, so the 11 bytes of tags push the file past the limit.
    FakeVtracer fake("", "<svg>" + std::string(64 << 20, ' ') + "</svg>");
    auto got = fake.tracer.Vectorize(base::Background(), Picture(50, 50));
    ASSERT_FALSE(got);
    EXPECT_THAT(got.error().Text(), ::testing::StartsWith("read vtracer output: "));
    EXPECT_THAT(got.error().Text(), HasSubstr("larger than 64 MiB"));
    EXPECT_TRUE(fake.tmp.Names().empty());
  }
}

TEST(VtracerTest, EndedContextKillsTheProgramWithoutRetry) {
  FakeVtracer fake("sleep");
  auto [ctx, cancel] = base::WithCancel(base::Background());
  // The delay lets the fake start and log its run before the cancel. The thread joins when it goes
  // out of scope, before ctx and cancel are destroyed.
  std::jthread stopper([cancel = cancel] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    cancel();
  });
  const auto start = std::chrono::steady_clock::now();
  auto got = fake.tracer.Vectorize(ctx, Picture(50, 50));
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().Text(), "vtracer: context canceled");
  EXPECT_TRUE(base::Is(got.error(), base::ErrCanceled));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  // A single run shows that the ended context stopped the fallback, which a failed tuned run would
  // otherwise start.
  EXPECT_EQ(fake.Runs().size(), 1u);
  EXPECT_TRUE(fake.tmp.Names().empty());
}

TEST(TracerTest, UnknownName) {
  // The name alone decides, so a path to a real program does not help.
  const Tracer t{"autotrace", "/bin/true"};
  auto got = t.Vectorize(base::Background(), Picture(10, 10));
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().Text(), "unknown tracer \"autotrace\"");
}

}  // namespace
}  // namespace vantle::trace
