// Material Symbols weights from a fake CDN on the loopback interface.
#include "icons/remote.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/clock.h"
#include "fsx/testdir.h"
#include "icons/lookup.h"
#include "icons/parse_svg.h"
#include "icons/remote_testing.h"
#include "netguard/testserver.h"

namespace vantle::icons {
namespace {

using namespace std::chrono_literals;
using fsx::TestDir;
using netguard::testing::Route;
using netguard::testing::TestServer;

// The path starts with /npm because enable() passes server.Url("/npm") as the CDN base. The
// variant "rounded-fill" is split: the style becomes the folder, and "-fill" joins the file name.
// The version must equal the one lookups ask for, and the cache folder names in these tests repeat
// it.
constexpr const char* kHome300 = "/npm/@material-symbols/svg-300@0.47.5/rounded/home-fill.svg";
Route answer(std::string body) {
  return Route{.status = 200, .headers = {}, .body = std::move(body), .hang = false};
}

// The path data is made up, so a body of "M1 2z" proves that an icon came from the server or the
// cache and not from the embedded set. The width and height are there to show that they are
// dropped.
const std::string kSVG =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"48\" height=\"48\" viewBox=\"0 -960 960 960\">"
    "<path d=\"M1 2z\"/></svg>";

// Halves go up, so 150 gives 200 and 250 gives 300. A weight of 1 would round to 0 but is raised
// to 100, since only weights of 0 or less mean none. 1e300 does not fit an int, so it has to be
// limited before it is converted.
TEST(MaterialWeight, RoundsToAHundredWithinRange) {
  const std::pair<double, int> cases[] = {{0, 0},     {-5, 0},    {1, 100},   {149, 100}, {150, 200},
                                          {249, 200}, {250, 300}, {449, 400}, {450, 500}, {700, 700},
                                          {1000, 700}, {1e300, 700}};
  for (const auto& [in, want] : cases) EXPECT_EQ(materialWeight(in), want) << in;
  // NaN compares false with every number, so a plain test for weight <= 0 would let it through.
  EXPECT_EQ(materialWeight(std::nan("")), 0);
}

// Gives each test its own server, cache folder and clock. The remote settings are shared by the
// whole process, so they are reset on both sides of a test. TearDown runs before the members are
// destroyed, which turns the feature off while the clock that SetRemote was given still exists.
class Remote : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::ResetRemote();
    ASSERT_TRUE(server.ok());
  }
  void TearDown() override { testing::ResetRemote(); }

  void enable() {
    // The test server listens on the loopback interface, which the client refuses unless
    // allow_private is true.
    SetRemote(cache.Path(), netguard::Client(10s, /*allow_private=*/true), server.Url("/npm"), clock);
  }
  size_t asked(const std::string& path) {
    const auto all = server.Requests();
    // The blank after the path is the one that ends it in the request line, so a longer path with
    // the same beginning is not counted.
    return std::count_if(all.begin(), all.end(),
                         [&](const std::string& r) { return r.starts_with("GET " + path + " "); });
  }
  std::string cached(const std::string& rel) { return TestDir::Read(cache / rel); }
  bool exists(const std::string& rel) { return std::filesystem::exists(cache / rel); }

  // The body of rounded-fill "home" at weight 400, from the embedded data.
  std::string local() {
    // Weight 0 means no particular weight, so this lookup stays with the embedded data and adds no
    // request, even after enable().
    auto icon = Lookup("Material Symbols Rounded", "home-fill", 0);
    EXPECT_TRUE(icon.has_value());
    return icon ? icon->Body : "";
  }

  TestServer server;
  TestDir cache;
  base::FakeClock clock;
};

TEST_F(Remote, NothingBeforeSetRemote) {
  // The route would answer, so an unchanged body and an empty request list show that nothing was
  // asked.
  server.Handle(kHome300, answer(kSVG));
  auto icon = Lookup("Material Symbols Rounded", "home-fill", 300);
  ASSERT_TRUE(icon.has_value());
  EXPECT_EQ(icon->Body, local());
  EXPECT_TRUE(server.Requests().empty());
}

TEST_F(Remote, WeightsThatMeanFourHundredStayLocal) {
  enable();
  // 350 rounds up to 400 and 449 rounds down to it, while 0 asks for no weight at all.
  for (double w : {400.0, 350.0, 0.0, 449.0}) {
    auto icon = Lookup("Material Symbols Rounded", "home-fill", w);
    ASSERT_TRUE(icon.has_value());
    EXPECT_EQ(icon->Body, local()) << w;
  }
  EXPECT_TRUE(server.Requests().empty());
  EXPECT_TRUE(cache.Names().empty());
}

TEST_F(Remote, FetchesCachesAndReusesAWeight) {
  // The line breaks around the markup tell the two results apart: the parsed body comes without
  // them, while the cache file holds the answer byte for byte.
  server.Handle(kHome300, answer("\n" + kSVG + "\n"));
  enable();
  auto icon = Lookup("Material Symbols Rounded", "home-fill", 300);
  ASSERT_TRUE(icon.has_value());
  // The "-fill" of the requested name has moved into the variant, leaving the plain icon name.
  EXPECT_EQ(icon->Name, "home");
  EXPECT_EQ(icon->Variant, "rounded-fill");
  EXPECT_EQ(icon->Body, "<path d=\"M1 2z\"/>");
  EXPECT_EQ(icon->Attrs, (decltype(icon->Attrs){{"viewBox", "0 -960 960 960"}}));
  EXPECT_EQ(asked(kHome300), 1u);
  EXPECT_EQ(cached("material-0.47.5-300/rounded/home-fill.svg"), "\n" + kSVG + "\n");
  // The exact listing also proves that no temporary file is left beside the icon.
  EXPECT_EQ(cache.Names("material-0.47.5-300/rounded"), (std::vector<std::string>{"home-fill.svg"}));
  EXPECT_EQ(TestDir::Mode(cache / "material-0.47.5-300"), 0755);

  // In memory from now on.
  ASSERT_TRUE(Lookup("Material Symbols Rounded", "home-fill", 300).has_value());
  EXPECT_EQ(asked(kHome300), 1u);

  // Another process: from the cache file. Weight 250 rounds to the same 300.
  testing::ResetRemote();
  enable();
  // Both the library and the icon are spelled differently here, yet they must lead to the same
  // cache file.
  auto again = Lookup("material_symbols_rounded", "home_filled", 250);
  ASSERT_TRUE(again.has_value());
  EXPECT_EQ(again->Body, "<path d=\"M1 2z\"/>");
  EXPECT_EQ(asked(kHome300), 1u);

  // The icon's own SVG takes the remote attributes and the caller's size.
  EXPECT_EQ(again->SVG("", "", 24, 24),
            "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 -960 960 960\" "
            "fill=\"currentColor\" width=\"24\" height=\"24\"><path d=\"M1 2z\"/></svg>");
}

TEST_F(Remote, AFailureRestsFiveMinutes) {
  enable();  // no route: 404
  const std::string local400 = local();
  auto icon = Lookup("Material Symbols Rounded", "home-fill", 300);
  ASSERT_TRUE(icon.has_value());
  EXPECT_EQ(icon->Body, local400);
  EXPECT_EQ(asked(kHome300), 1u);

  // One second short of the rest: the embedded icon is returned and the server is not asked.
  clock.Advance(4min + 59s);
  EXPECT_EQ(Lookup("Material Symbols Rounded", "home-fill", 300)->Body, local400);
  EXPECT_EQ(asked(kHome300), 1u);
  // Another weight or icon is its own key.
  (void)Lookup("Material Symbols Rounded", "home-fill", 200);
  EXPECT_EQ(asked("/npm/@material-symbols/svg-200@0.47.5/rounded/home-fill.svg"), 1u);

  // This makes exactly five minutes, the first moment at which a new try is allowed. The route is
  // added only now, so the earlier lookups had nothing to find.
  clock.Advance(1s);
  server.Handle(kHome300, answer(kSVG));
  EXPECT_EQ(Lookup("Material Symbols Rounded", "home-fill", 300)->Body, "<path d=\"M1 2z\"/>");
  EXPECT_EQ(asked(kHome300), 2u);
  EXPECT_TRUE(exists("material-0.47.5-300/rounded/home-fill.svg"));
  // The failed fetch at weight 200 must not even leave an empty folder behind.
  EXPECT_FALSE(exists("material-0.47.5-200"));
}

TEST_F(Remote, ABadCacheFileNeverSucceedsAndStays) {
  // Without a viewBox the markup is refused.
  const std::string bad = "<svg width=\"48\"><path d=\"M0\"/></svg>";
  std::filesystem::create_directories(cache / "material-0.47.5-300/rounded");
  TestDir::Write(cache / "material-0.47.5-300/rounded/home-fill.svg", bad);
  server.Handle(kHome300, answer(kSVG));
  enable();
  const std::string local400 = local();
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(Lookup("Material Symbols Rounded", "home-fill", 300)->Body, local400);
    // Each round waits out the rest after a failure, so the file is looked at anew every time. It
    // still blocks the download, although the route holds a good icon, and it is not overwritten.
    clock.Advance(5min);
  }
  EXPECT_EQ(asked(kHome300), 0u);
  EXPECT_EQ(cached("material-0.47.5-300/rounded/home-fill.svg"), bad);
}

TEST_F(Remote, BadAnswersAreNotCachedAndAskedAgainLater) {
  // 300 KiB of blanks push the end tag beyond the 256 KiB at which answers are cut, so the first
  // case arrives without it.
  const std::string tail(300 * 1024, ' ');
  const struct {
    const char* name;
    std::string body;
  } cases[] = {
      {"cut before its end tag", "<svg viewBox=\"0 0 1 1\"><path d=\"M0\"/>" + tail + "</svg>"},
      {"a script", "<svg viewBox=\"0 0 1 1\"><path d=\"M0\"/><script>alert(1)</script></svg>"},
      {"no viewBox", "<svg><path d=\"M0\"/></svg>"},
      {"empty", ""},
  };
  enable();
  const std::string local400 = local();
  size_t want = 0;
  for (const auto& c : cases) {
    server.Handle(kHome300, answer(c.body));
    // The rest after the previous case's failure must be over, or this answer would not be
    // requested and the count would stay behind.
    clock.Advance(5min);
    EXPECT_EQ(Lookup("Material Symbols Rounded", "home-fill", 300)->Body, local400) << c.name;
    // One more request per case shows that the bad answer was really fetched and then refused.
    EXPECT_EQ(asked(kHome300), ++want) << c.name;
    EXPECT_FALSE(exists("material-0.47.5-300")) << c.name;
  }
}

TEST_F(Remote, LongAnswersAreCutAt256KiB) {
  // Still whole within the first 256 KiB: it parses and the cut answer is what is kept.
  const std::string body = kSVG + std::string(300 * 1024, '\n');
  server.Handle(kHome300, answer(body));
  enable();
  EXPECT_EQ(Lookup("Material Symbols Rounded", "home-fill", 300)->Body, "<path d=\"M1 2z\"/>");
  EXPECT_EQ(cached("material-0.47.5-300/rounded/home-fill.svg"), body.substr(0, 256 * 1024));
}

TEST_F(Remote, OnlyLoopbackWhenAllowed) {
  // The engine's client refuses private and local addresses: a failure like any other.
  server.Handle(kHome300, answer(kSVG));
  SetRemote(cache.Path(), netguard::Client(10s, /*allow_private=*/false), server.Url("/npm"), clock);
  EXPECT_EQ(Lookup("Material Symbols Rounded", "home-fill", 300)->Body, local());
  // The client refuses the address before anything is sent, so the server sees no request.
  EXPECT_EQ(asked(kHome300), 0u);
}

// A case with ok false expects no result at all, not a cleaned one: a single forbidden element,
// attribute or piece of text refuses the whole icon. In "last end tag", stopping at the first end
// tag would give a valid body, so the refusal shows that the rest of the markup counts too. The
// table compares bodies only; attributes are checked at the end.
TEST(ParseSVG, KeepsViewBoxFillAndPlainShapes) {
  const struct {
    const char* name;
    std::string markup;
    bool ok;
    std::string body;
  } cases[] = {
      {"material", kSVG, true, "<path d=\"M1 2z\"/>"},
      {"prolog and shapes", "<?xml version=\"1.0\"?>\n<svg fill=\"none\" viewBox='x' viewBox=\"0 0 2 2\">"
       "<g transform=\"rotate(45)\"><circle cx=\"1\" cy='1' r=\"1\"></circle><rect width=\"1\" height=\"1\"/>"
       "</g><polyline points=\"0 0 1 1\" stroke-width=\"2\"/></svg>",
       true, "<g transform=\"rotate(45)\"><circle cx=\"1\" cy='1' r=\"1\"></circle><rect width=\"1\" "
             "height=\"1\"/></g><polyline points=\"0 0 1 1\" stroke-width=\"2\"/>"},
      {"last end tag", "<svg viewBox=\"0 0 1 1\"><path/></svg><svg><line/></svg>", false, ""},
      {"no svg", "<path d=\"M0\"/>", false, ""},
      {"svgfoo is no svg", "<svgfoo viewBox=\"0 0 1 1\"><path/></svgfoo>", false, ""},
      {"empty body", "<svg viewBox=\"0 0 1 1\">  </svg>", false, ""},
      {"script", "<svg viewBox=\"0 0 1 1\"><script>x()</script></svg>", false, ""},
      {"style", "<svg viewBox=\"0 0 1 1\"><style>path{}</style><path/></svg>", false, ""},
      {"foreignObject", "<svg viewBox=\"0 0 1 1\"><foreignObject/></svg>", false, ""},
      {"link", "<svg viewBox=\"0 0 1 1\"><a href=\"x\"><path/></a></svg>", false, ""},
      {"use", "<svg viewBox=\"0 0 1 1\"><use href=\"#a\"/></svg>", false, ""},
      {"event attribute", "<svg viewBox=\"0 0 1 1\"><path onclick=\"x()\" d=\"M0\"/></svg>", false, ""},
      {"style attribute", "<svg viewBox=\"0 0 1 1\"><path style=\"fill:red\"/></svg>", false, ""},
      {"url paint", "<svg viewBox=\"0 0 1 1\"><path fill=\"URL (http://x/#a)\"/></svg>", false, ""},
      {"entity", "<svg viewBox=\"0 0 1 1\"><path d=\"M0&#x20;\"/></svg>", false, ""},
      {"text", "<svg viewBox=\"0 0 1 1\"><path/>hello</svg>", false, ""},
      {"comment", "<svg viewBox=\"0 0 1 1\"><!-- x --><path/></svg>", false, ""},
      {"CDATA", "<svg viewBox=\"0 0 1 1\"><![CDATA[x]]><path/></svg>", false, ""},
      {"unbalanced", "<svg viewBox=\"0 0 1 1\"><g><path/></svg>", false, ""},
      {"stray end tag", "<svg viewBox=\"0 0 1 1\"><path/></g></svg>", false, ""},
      {"unquoted value", "<svg viewBox=\"0 0 1 1\"><path d=M0/></svg>", false, ""},
      {"glued attributes", "<svg viewBox=\"0 0 1 1\"><path d=\"M0\"fill=\"red\"/></svg>", false, ""},
  };
  for (const auto& c : cases) {
    auto got = parseSVG(c.markup);
    // A wrong outcome ends the whole test here, so the cases after it are not run.
    ASSERT_EQ(got.has_value(), c.ok) << c.name;
    if (got) {
      EXPECT_EQ(got->Body, c.body) << c.name;
    }
  }
  // Only fill and viewBox survive out of four attributes, and blanks around the equals sign are
  // accepted.
  auto attrs = parseSVG("<svg width=\"1\" fill=\"none\" viewBox = \"0 0 2 2\" xmlns=\"x\"><path/></svg>");
  ASSERT_TRUE(attrs.has_value());
  EXPECT_EQ(attrs->Attrs, (decltype(attrs->Attrs){{"fill", "none"}, {"viewBox", "0 0 2 2"}}));
  // The markup does not tell which icon it is, so the parser leaves library and name empty for its
  // caller.
  EXPECT_EQ(attrs->Library, "");
  EXPECT_EQ(attrs->Name, "");
}

}  // namespace
}  // namespace vantle::icons
