/*
 * Holds the table of kinds to a written-out copy, row by row, and checks that lookup by name
 * accepts nothing but the exact names.
 */
#include "desktop/project_files/save_kind.h"

#include <gtest/gtest.h>

namespace vantle::desktop::project_files {
namespace {

TEST(SaveKindTest, NamesExtensionsAndFiltersInOrder) {
  struct Row {
    std::string_view name, extension, filter;
  };
  const Row want[] = {
      {"vantle", "vnt", "Vantle document"}, {"html", "html", "HTML file"},
      {"png", "png", "PNG image"},          {"jpeg", "jpg", "JPEG image"},
      {"webp", "webp", "WebP image"},       {"pdf", "pdf", "PDF document"},
      {"svg", "svg", "SVG image"},
  };
  // Sizes are compared first, and fatally, because the loop uses one index for both tables.
  ASSERT_EQ(std::size(want), kSaveKinds.size());
  for (size_t i = 0; i < kSaveKinds.size(); ++i) {
    SCOPED_TRACE(want[i].name);
    EXPECT_EQ(kSaveKinds[i].name, want[i].name);
    // Goes from name to kind and back through the accessors, so both searches are tested along
    // with the row.
    const std::optional<SaveKind> kind = SaveKindNamed(want[i].name);
    ASSERT_TRUE(kind.has_value());
    EXPECT_EQ(Name(*kind), want[i].name);
    EXPECT_EQ(Extension(*kind), want[i].extension);
    EXPECT_EQ(FilterName(*kind), want[i].filter);
  }
}

TEST(SaveKindTest, OnlyExactNamesAreKinds) {
  // "jpg" and "vnt" are extensions, not names, and must not be found either.
  for (std::string_view name :
       {"", "PNG", " png", "png ", "jpg", "vnt", "Vantle", "htm", "image"}) {
    EXPECT_FALSE(SaveKindNamed(name).has_value()) << '"' << name << '"';
  }
}

}  // namespace
}  // namespace vantle::desktop::project_files
