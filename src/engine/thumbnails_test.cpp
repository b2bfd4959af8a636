// Project thumbnails: rendered for recent projects, cached until the document's file changes.
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/engine_testing.h"
#include "engine/projects.h"
#include "execute/capture/fake_capturer.h"
#include "fsx/path.h"
#include "fsx/testdir.h"
#include "schema/node.h"

namespace vantle::engine {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

// A failed stat gives -1 ns instead of ending the test, so comparing a missing file with a real
// one shows up as unequal times. The nanoseconds are kept because the cache lookup tests times for
// equality.
std::chrono::nanoseconds mtime(const std::string& path) {
  struct stat st{};
  if (::stat(path.c_str(), &st) != 0) return std::chrono::nanoseconds(-1);
  return std::chrono::seconds(st.st_mtim.tv_sec) + std::chrono::nanoseconds(st.st_mtim.tv_nsec);
}

// Members are initialised in order, so home must stand before e, which it starts. TearDown closes
// the engine while home and fake still exist.
struct Thumbnails : ::testing::Test {
  testing::Home home;
  std::shared_ptr<Engine> e = home.Start();
  std::shared_ptr<execute::testing::FakeCapturer> fake =
      std::make_shared<execute::testing::FakeCapturer>();
  base::Context ctx = base::Background();

  void SetUp() override { e->Exec().SetRenderer(fake); }
  void TearDown() override { e->Close(); }

  // A saved project whose root children are children.
  std::shared_ptr<doc::Document> project(std::string_view name, std::string_view children) {
    auto d = e->Create(ctx, name);
    EXPECT_TRUE(d) << d.error().Text();
    if (!d) return nullptr;
    edit(**d, children);
    return *d;
  }
  // The Save matters: Thumbnail looks at the file's modification time, so a change that never
  // reached the disk would leave the cached picture in use.
  static void edit(doc::Document& d, std::string_view children) {
    json::Value kids = testing::JSON(children);
    EXPECT_TRUE(d.Mutate([&](schema::Document& work) {
      schema::SetChildren(work.Root, kids);
      return base::Ok();
    }));
    EXPECT_TRUE(d.Save());
  }
  // Must match the path ProjectService::Thumbnail builds, or the checks that no cache file exists
  // would pass without proving anything.
  std::string cacheOf(std::string_view id) const {
    return fsx::Join({home.cfg.Home, "cache", "thumbnails", std::string(id) + ".png"});
  }
};

constexpr std::string_view card =
    R"([{"id":"card","type":"frame","layout":"none","width":200,"height":100,"fill":"#FF0000"}])";

TEST_F(Thumbnails, CachedUntilTheDocumentChanges) {
  auto d = project("Cached", card);
  const std::string id = d->ID();
  e->Docs().Forget(id);  // the project need not be open

  auto first = e->Projects().Thumbnail(ctx, id);
  ASSERT_TRUE(first) << first.error().Text();
  EXPECT_EQ(*first, "png-bytes-1");
  ASSERT_EQ(fake->captures().size(), 1u);
  EXPECT_EQ(fake->captures()[0].page.Width, 200);
  // The card's longer side, 200, is under the 640 limit, and a small picture is not enlarged.
  EXPECT_EQ(fake->captures()[0].scale, 1);
  const std::string cache = cacheOf(id);
  EXPECT_EQ(fsx::TestDir::Read(cache), "png-bytes-1");
  EXPECT_EQ(mtime(cache), mtime(d->Path()));
  EXPECT_EQ(fsx::TestDir::Mode(cache), 0644);
  EXPECT_FALSE(fs::exists(cache + ".tmp"));

  auto second = e->Projects().Thumbnail(ctx, id);
  ASSERT_TRUE(second) << second.error().Text();
  // The fake numbers its pictures, so a second render would have answered png-bytes-2.
  EXPECT_EQ(*second, "png-bytes-1");
  EXPECT_EQ(fake->captures().size(), 1u);

  auto reopened = e->Open(ctx, d->Path());
  ASSERT_TRUE(reopened) << reopened.error().Text();
  // Saving gives the file a new time while the cache still bears the old one, so the next request
  // renders again.
  edit(**reopened,
       R"([{"id":"card","type":"frame","layout":"none","width":1280,"height":3000}])");
  auto third = e->Projects().Thumbnail(ctx, id);
  ASSERT_TRUE(third) << third.error().Text();
  EXPECT_EQ(*third, "png-bytes-2");
  ASSERT_EQ(fake->captures().size(), 2u);
  // The longer side sets the scale: 3000 shrinks to 640, and the width of 1280 becomes about 273.
  EXPECT_DOUBLE_EQ(fake->captures()[1].scale, 640.0 / 3000);
  EXPECT_EQ(mtime(cache), mtime((*reopened)->Path()));
}

TEST_F(Thumbnails, NoThumbnailLeavesNoCacheFile) {
  // No recent file has this id, so the path stays empty and Thumbnail answers before any stat or
  // render.
  auto unknown = e->Projects().Thumbnail(ctx, "nosuchid");
  ASSERT_FALSE(unknown);
  EXPECT_TRUE(base::Is(unknown.error(), ErrNoThumbnail));

  auto empty = project("Empty", R"([{"id":"n","type":"note","width":40,"height":40}])");
  auto shown = project("Shown", card);
  struct row {
    std::string name, id;
    bool renderer;
  };
  // The rows cover the two render errors that Thumbnail turns into ErrNoThumbnail:
  // ErrNothingToShow for a page holding just a note, ErrUnavailable for an engine without a
  // renderer.
  for (const row& c : std::vector<row>{{"nothing to show", empty->ID(), true},
                                       {"no renderer", shown->ID(), false}}) {
    e->Exec().SetRenderer(c.renderer ? fake : nullptr);
    // A stale picture from before goes.
    fs::create_directories(fs::path(cacheOf(c.id)).parent_path());
    // This write stamps the file with the current time, not the document's, so the lookup passes
    // over it and the request goes on to the render, whose failure unlinks it.
    fsx::TestDir::Write(cacheOf(c.id), "stale");
    auto got = e->Projects().Thumbnail(ctx, c.id);
    ASSERT_FALSE(got) << c.name;
    EXPECT_TRUE(base::Is(got.error(), ErrNoThumbnail)) << c.name << ": " << got.error().Text();
    EXPECT_EQ(got.error().Text(), "no thumbnail");
    EXPECT_FALSE(fs::exists(cacheOf(c.id))) << c.name;
  }
  // Neither row got as far as a capture.
  EXPECT_TRUE(fake->captures().empty());
}

TEST_F(Thumbnails, RenderFailuresAreNamedAndNotCached) {
  auto d = project("Broken", card);
  // This is neither of the two errors that mean "no thumbnail", so Thumbnail keeps it and puts the
  // project's id in front.
  fake->failure = base::Error("tab crashed");
  auto got = e->Projects().Thumbnail(ctx, d->ID());
  ASSERT_FALSE(got);
  EXPECT_FALSE(base::Is(got.error(), ErrNoThumbnail));
  EXPECT_EQ(got.error().Text(),
            "render thumbnail of " + d->ID() + ": capture card: tab crashed");
  EXPECT_FALSE(fs::exists(cacheOf(d->ID())));
}

TEST_F(Thumbnails, ACacheThatCannotBeWrittenStillAnswers) {
  auto d = project("Uncached", card);
  // The engine is replaced to attach a logger. The new one starts from the same home, so it still
  // lists the project as recent, but it needs the fake set again.
  e->Close();
  auto logs = std::make_shared<std::string>();
  e = Engine::New(home.cfg, base::Logger([logs](std::string_view r) { *logs += r; }));
  e->Exec().SetRenderer(fake);
  // A plain file where the folder should be makes both the lookup and MkdirAll fail. Thumbnail
  // logs the failed write and still returns the picture it rendered.
  fsx::TestDir::Write(fsx::Join({home.cfg.Home, "cache"}), "a file, not a folder");
  auto got = e->Projects().Thumbnail(ctx, d->ID());
  ASSERT_TRUE(got) << got.error().Text();
  EXPECT_EQ(*got, "png-bytes-1");
  EXPECT_THAT(*logs, HasSubstr("cache thumbnail"));
  EXPECT_THAT(*logs, HasSubstr("create thumbnail dir: mkdir"));
}

TEST(WriteThumbnail, StampsTheFileAndLeavesNoTemporary) {
  fsx::TestDir dir;
  const std::string path = fsx::Join({dir.Path(), "cache", "thumbnails", "x.png"});
  // The odd nanoseconds show that toTimespec keeps the part below a second: 1700000000 s and
  // 123456789 ns, not a rounded time.
  const base::SysTime stamp =
      base::SysTime(std::chrono::seconds(1700000000) + std::chrono::nanoseconds(123456789));
  ASSERT_TRUE(writeThumbnail(path, "one", stamp));
  // The second write goes over an existing target, which Commit has to replace.
  ASSERT_TRUE(writeThumbnail(path, "two", stamp));
  EXPECT_EQ(fsx::TestDir::Read(path), "two");
  EXPECT_EQ(mtime(path), stamp.time_since_epoch());
  EXPECT_EQ(dir.Names("cache/thumbnails"), std::vector<std::string>{"x.png"});

  fsx::TestDir::Write(dir / "blocked", "a file");
  auto made = writeThumbnail(dir / "blocked/x.png", "png", stamp);
  ASSERT_FALSE(made);
  EXPECT_THAT(made.error().Text(), HasSubstr("create thumbnail dir: mkdir"));
  fs::create_directories(dir / "folder/x.png");  // the target is a folder: the rename fails
  auto replaced = writeThumbnail(dir / "folder/x.png", "png", stamp);
  ASSERT_FALSE(replaced);
  EXPECT_THAT(replaced.error().Text(), HasSubstr("replace thumbnail: "));
  // The temporary was written and stamped before the rename failed, so it has to be removed on
  // that path too.
  EXPECT_FALSE(fs::exists(dir / "folder/x.png.tmp"));
}

}  // namespace
}  // namespace vantle::engine
