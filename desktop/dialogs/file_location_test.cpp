/*
 * Table tests that pin which URIs become paths, which are refused with a reason, and how a path is
 * shortened to a label. The rows of a table go through the same checks, with the input printed on
 * failure.
 */
#include "desktop/dialogs/file_location.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace vantle::desktop::dialogs {
namespace {

TEST(PathFromUriTest, LocalFilesOnly) {
  struct Case {
    std::string uri, path;  // path empty: refused
  };
  const Case cases[] = {
      {"file:///home/me/Design.vnt", "/home/me/Design.vnt"},
      {"file:///home/me/my%20logo.png", "/home/me/my logo.png"},
      {"file://localhost/tmp/a", "/tmp/a"},
      {"file:///tmp/%FF.vnt", "/tmp/\xFF.vnt"},  // a path need not be UTF-8
      {"file:///", "/"},
      {"http://example.com/a.vnt", ""},
      {"file://otherhost/tmp/a", ""},
      {"file:///tmp/a%2Fb", ""},  // an escaped separator
      {"file:///tmp/a%00b", ""},
      {"", ""},
      {"/tmp/a", ""},
  };
  for (const auto& c : cases) {
    auto p = PathFromUri(c.uri);
    if (c.path.empty()) {
      EXPECT_FALSE(p) << c.uri << " gave " << p.value_or("");
      // EXPECT_FALSE lets the test go on, so the error is read only when there is one.
      if (!p) {
        EXPECT_FALSE(p.error().Text().empty()) << c.uri;
      }
    } else {
      ASSERT_TRUE(p) << c.uri << ": " << p.error().Text();
      EXPECT_EQ(*p, c.path) << c.uri;
    }
  }
  EXPECT_EQ(PathFromUri("file://otherhost/tmp/a").error().Text(),
            "file://otherhost/tmp/a is not on this computer");
}

TEST(DisplayNameTest, LastComponentOrTheWholePath) {
  struct Case {
    std::string path, want;
  };
  const Case cases[] = {
      {"/home/me/Exports", "Exports"},
      {"/home/me/Exports/", "Exports"},
      {"/home/me/Exports/.", "Exports"},
      {"/", "/"},
      {"//", "//"},
      {"/home/me/..", "/home/me/.."},
      {"/tmp/caf\xE9", "caf\xEF\xBF\xBD"},
  };
  // In the last row the lone byte E9 is not valid UTF-8, so it comes back as the three bytes EF BF
  // BD, which encode U+FFFD.
  for (const auto& c : cases) EXPECT_EQ(DisplayName(c.path), c.want) << c.path;
}

}  // namespace
}  // namespace vantle::desktop::dialogs
