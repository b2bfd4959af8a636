/*
 * Checks ReadManifest against a fixed running version, 0.1.10. One table covers well-formed
 * manifests and whether each offers a release; the other covers malformed ones and their exact
 * error texts. Manifest builds the JSON around the version and platforms that a case varies.
 */
#include "desktop/updater/manifest.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace vantle::desktop::updater {
namespace {

using ::testing::HasSubstr;

// The two-digit patch number matters: compared as text, "0.1.9" would sort after "0.1.10" and be
// offered.
const Version kCurrent = *Version::Parse("0.1.10");

// Both arguments are pasted in unescaped, so platforms must be JSON itself, which lets a case pass
// an entry of the wrong type.
std::string Manifest(std::string_view version, std::string_view platforms) {
  return std::string(R"({"version": ")") + std::string(version) +
         R"(", "notes": "Faster canvas", "pub_date": "2026-12-01T10:00:00Z", "platforms": )" +
         std::string(platforms) + "}";
}

constexpr std::string_view kLinux =
    R"({"linux-x86_64": {"url": "https://example.test/v.zip", "signature": "c2ln"}})";

TEST(ManifestTest, OffersOnlyANewerReleaseForThisPlatform) {
  // A pre-release sorts before its version and a build part does not make it newer, so neither is
  // offered.
  struct Case {
    std::string name, text;
    bool offered;
  } cases[] = {
      {"newer patch", Manifest("0.1.11", kLinux), true},
      {"newer by number order", Manifest("0.2.0", kLinux), true},
      {"equal", Manifest("0.1.10", kLinux), false},
      {"older", Manifest("0.1.9", kLinux), false},
      {"pre-release of this version", Manifest("0.1.10-rc.1", kLinux), false},
      {"build part of this version", Manifest("0.1.10+rebuild", kLinux), false},
      {"no entry for this platform",
       Manifest("0.2.0", R"({"darwin-aarch64": {"url": "https://x/y", "signature": "c2ln"}})"),
       false},
      {"no platforms at all", R"({"version": "0.2.0"})", false},
  };
  for (const Case& c : cases) {
    auto r = ReadManifest(c.text, kCurrent);
    // Having nothing to offer is a success holding an empty optional: the outer value must be
    // there in every case, and the inner one tells whether a release is offered.
    ASSERT_TRUE(r.has_value()) << c.name << ": " << r.error().Text();
    EXPECT_EQ(r->has_value(), c.offered) << c.name;
  }
  auto r = ReadManifest(Manifest("0.2.0", kLinux), kCurrent);
  ASSERT_TRUE(r && *r);
  const Release& rel = **r;
  EXPECT_EQ(rel.version, "0.2.0");
  EXPECT_EQ(rel.notes, "Faster canvas");
  EXPECT_EQ(rel.date, "2026-12-01T10:00:00Z");
  EXPECT_EQ(rel.url, "https://example.test/v.zip");
  EXPECT_EQ(rel.signature, "c2ln");

  // Leaves out notes and pub_date, which must come back as "" and not as an error.
  auto bare = ReadManifest(R"({"version": "1.0.0", "platforms": )" + std::string(kLinux) + "}",
                           kCurrent);
  ASSERT_TRUE(bare && *bare);
  EXPECT_EQ((*bare)->notes, "");
  EXPECT_EQ((*bare)->date, "");
}

TEST(ManifestTest, ErrorsSayWhatIsWrong) {
  // The cases with a faulty entry use 0.2.0, newer than kCurrent; with an older version
  // ReadManifest would return nothing before looking inside the entry.
  struct Case {
    std::string name, text, error;
  } cases[] = {
      {"not JSON", "{\"version\": ", "invalid manifest: unexpected end of JSON input"},
      {"not an object", "[1]", "invalid manifest: not a JSON object"},
      {"no version", R"({"platforms": {}})", "invalid manifest: the manifest has no \"version\""},
      {"version not a version", Manifest("latest", kLinux),
       "invalid manifest: \"latest\" is not a version"},
      {"notes not a text", R"({"version": "0.2.0", "notes": 3})",
       "invalid manifest: \"notes\" is not a text"},
      {"platforms not an object", R"({"version": "0.2.0", "platforms": []})",
       "invalid manifest: \"platforms\" is not an object"},
      {"entry without url", Manifest("0.2.0", R"({"linux-x86_64": {"signature": "c2ln"}})"),
       "invalid manifest: \"linux-x86_64\" has no \"url\""},
      {"entry without signature",
       Manifest("0.2.0", R"({"linux-x86_64": {"url": "https://x/y", "signature": ""}})"),
       "invalid manifest: \"linux-x86_64\" has no \"signature\""},
      {"entry not an object", Manifest("0.2.0", R"({"linux-x86_64": "https://x/y"})"),
       "invalid manifest: \"linux-x86_64\" is not an object"},
  };
  for (const Case& c : cases) {
    auto r = ReadManifest(c.text, kCurrent);
    ASSERT_FALSE(r.has_value()) << c.name;
    // The whole text is compared, so the prefix must appear exactly once.
    EXPECT_EQ(r.error().Text(), c.error) << c.name;
  }
}

}  // namespace
}  // namespace vantle::desktop::updater
