/*
 * Checks image upload into a project's asset folder, from the stored bytes and generated file name
 * to the URL, size and error text that come back. Small builders make just enough PNG or GIF for a
 * size to be read, and a fixture starts an engine with one project whose folder the tests inspect
 * on disk. Failures are forced by swapping the random source, by a write operation that reports a
 * full disk, and by a symlink in place of the folder. After each refusal the tests also look at
 * what is left on disk.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <regex>
#include <span>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "assets/assets.h"
#include "engine/engine_testing.h"
#include "fsx/ops.h"
#include "schema/id.h"

namespace vantle::engine {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using testing::Home;

// The header of a PNG of w by h: what the content check reads; the rest is never decoded.
std::string png(uint32_t w, uint32_t h) {
  // The explicit length keeps the embedded zero bytes, at which a plain C string would end: 8
  // signature bytes, 4 of chunk length (13) and 4 of chunk type.
  std::string out("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16);
  for (uint32_t v : {w, h}) {
    // Big-endian, as PNG stores numbers: 640 is 0x280 and becomes 00 00 02 80.
    for (int s = 24; s >= 0; s -= 8) out += static_cast<char>((v >> s) & 0xFF);
  }
  out += std::string("\x08\x06\0\0\0" "\0\0\0\0", 9);
  return out;
}

std::string gif(uint16_t w, uint16_t h) {
  std::string out = "GIF89a";
  // Little-endian, unlike PNG: 640 would become 80 02.
  out += {static_cast<char>(w & 0xFF), static_cast<char>(w >> 8), static_cast<char>(h & 0xFF),
          static_cast<char>(h >> 8)};
  out += std::string("\0\0\0", 3);
  // The frame is 1 by 1 whatever w and h are, so the sizes expected below can only come from the
  // header.
  out += std::string("\x2c\0\0\0\0\x01\0\x01\0\0\x02\x02\x44\x01\0\x3b", 16);
  return out;
}

// Members initialise in declaration order: e needs home, and the constructor body needs e to fill
// d.
struct Project {
  Home home;
  std::shared_ptr<Engine> e = home.Start();
  std::shared_ptr<doc::Document> d;
  Project() {
    auto made = e->Create({}, "P");
    EXPECT_TRUE(made) << made.error().Text();
    if (made) d = *made;
  }
  std::string AssetDir() const { return fs::path(d->Path()).parent_path() / "P-assets"; }
  std::vector<std::string> Stored() const {
    std::vector<std::string> names;
    // The folder may not exist before the first upload, and iterating a missing directory would
    // throw.
    if (!fs::exists(AssetDir())) return names;
    for (const auto& entry : fs::directory_iterator(AssetDir())) names.push_back(entry.path().filename());
    return names;
  }
};

TEST(UploadAsset, StoresTheBytesUnderAFreshSafeName) {
  Project p;
  struct Case {
    std::string name;
    std::string data;
    std::string pattern;  // of the stored file name
    double w, h;
  } cases[] = {
      {"My Logo (final).PNG", png(640, 480), "my-logo-final-[a-z0-9]{6}\\.png", 640, 480},
      {"photo.jpg", gif(3, 4), "photo-[a-z0-9]{6}\\.gif", 3, 4},
      {"../../x.png", png(1, 1), "x-[a-z0-9]{6}\\.png", 1, 1},
      {"!!!.gif", gif(9, 9), "image-[a-z0-9]{6}\\.gif", 9, 9},
      {".png", png(2, 2), "png-[a-z0-9]{6}\\.png", 2, 2},
      {"icon", R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 12"/>)", "icon-[a-z0-9]{6}\\.svg", 24, 12},
  };
  // The extension follows the content, not the given name: photo.jpg holding GIF bytes is stored
  // as .gif.
  for (const Case& c : cases) {
    auto a = p.e->Projects().UploadAsset(*p.d, c.name, c.data);
    ASSERT_TRUE(a) << c.name << ": " << a.error().Text();
    ASSERT_TRUE(a->URL.starts_with("./P-assets/")) << a->URL;
    // 11 is the length of "./P-assets/", so only the file name remains.
    const std::string file = a->URL.substr(11);
    EXPECT_TRUE(std::regex_match(file, std::regex(c.pattern))) << c.name << " -> " << file;
    EXPECT_EQ(a->Width, c.w);
    EXPECT_EQ(a->Height, c.h);
    EXPECT_EQ(fsx::TestDir::Read(p.AssetDir() + "/" + file), c.data) << "stored exactly as received";
    auto resolved = p.d->AssetPath(a->URL);
    ASSERT_TRUE(resolved) << resolved.error().Text();
    EXPECT_EQ(*resolved, p.AssetDir() + "/" + file);
  }
  // One file per upload: nothing was overwritten and no temporary file stayed behind.
  EXPECT_EQ(p.Stored().size(), std::size(cases));
}

TEST(UploadAsset, AnswersUrlWidthAndHeightInThatOrder) {
  Asset a{.URL = "./P-assets/a-abcdef.png", .Width = 3, .Height = 4.5};
  EXPECT_EQ(testing::Text(a.ToJSON()), R"({"url":"./P-assets/a-abcdef.png","width":3,"height":4.5})");
}

TEST(UploadAsset, WritesNothingWhenTheContentIsRefused) {
  Project p;
  struct Case {
    std::string data;
    const base::Error* err;
  } cases[] = {
      {"just text", &assets::ErrNotImage},
      {R"~(<svg xmlns="http://www.w3.org/2000/svg" onload="x()"/>)~", &assets::ErrUnsafeSVG},
      {std::string(assets::MaxSize + 1, ' '), &assets::ErrTooLarge},
  };
  // The oversized case is all spaces, which is no image either, so expecting ErrTooLarge also pins
  // that size is reported ahead of content.
  for (const Case& c : cases) {
    auto a = p.e->Projects().UploadAsset(*p.d, "a.png", c.data);
    ASSERT_FALSE(a);
    EXPECT_TRUE(base::Is(a.error(), *c.err)) << a.error().Text();
    EXPECT_FALSE(a.error().Text().starts_with("save image")) << "returned unchanged";
  }
  EXPECT_FALSE(fs::exists(p.AssetDir()));
}

// A random source that always fails: every id is the alphabet's first letters, "abcdefghij".
bool noRandom(std::span<uint8_t>) { return false; }

TEST(UploadAsset, GivesUpAfterFiveTakenNames) {
  Project p;
  const schema::RandomSource previous = schema::SetRandomSource(noRandom);
  fs::create_directories(p.AssetDir());
  fsx::TestDir::Write(p.AssetDir() + "/x-abcdef.png", "taken");
  auto a = p.e->Projects().UploadAsset(*p.d, "x.png", png(1, 1));
  // Restored before the first ASSERT, which returns from the test on failure and would leave the
  // failing source in place for later tests.
  schema::SetRandomSource(previous);
  ASSERT_FALSE(a);
  EXPECT_EQ(a.error().Text(), "save image: no free file name");
  EXPECT_EQ(fsx::TestDir::Read(p.AssetDir() + "/x-abcdef.png"), "taken");
  EXPECT_EQ(p.Stored().size(), 1u);

  // With randomness back, the same upload finds a free name.
  auto again = p.e->Projects().UploadAsset(*p.d, "x.png", png(1, 1));
  ASSERT_TRUE(again) << again.error().Text();
}

TEST(UploadAsset, AFailedWriteLeavesNoFile) {
  Home home;
  auto e = home.Start();
  std::atomic<bool> diskFull{false};
  fsx::Ops ops = fsx::SystemOps();
  // Holds its own copy of the system operations, so passing a write through does not call this
  // replacement again.
  ops.write = [&diskFull, real = fsx::SystemOps()](int fd, const void* buf, size_t n) -> ssize_t {
    if (!diskFull) return real.write(fd, buf, n);
    errno = ENOSPC;
    return -1;
  };
  doc::Manager m(home.cfg, {.ops = &ops});
  fsx::TestDir dir;
  auto d = m.Open(dir / "D.vnt");
  ASSERT_TRUE(d) << d.error().Text();
  // Set only after Open, so that the asset write is what fails and not the opening of the
  // document.
  diskFull = true;
  auto a = e->Projects().UploadAsset(**d, "a.png", png(5, 5));
  diskFull = false;
  ASSERT_FALSE(a);
  EXPECT_THAT(a.error().Text(), HasSubstr("save image: write asset a-"));
  EXPECT_THAT(a.error().Text(), HasSubstr("no space left on device"));
  // is_empty throws on a missing path, so this expects the folder to exist with no partial file in
  // it.
  EXPECT_TRUE(fs::is_empty(dir / "D-assets"));
}

TEST(UploadAsset, RefusesAnAssetFolderThatLeadsElsewhere) {
  Project p;
  fsx::TestDir elsewhere;
  fs::create_directory_symlink(elsewhere.Path(), p.AssetDir());
  auto a = p.e->Projects().UploadAsset(*p.d, "a.png", png(5, 5));
  ASSERT_FALSE(a);
  EXPECT_THAT(a.error().Text(), HasSubstr("save image: create asset dir: "));
  EXPECT_TRUE(fs::is_empty(elsewhere.Path()));
}

}  // namespace
}  // namespace vantle::engine
