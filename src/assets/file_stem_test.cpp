/*
 * Runs a table of file names through FileStem and compares each stem with the expected one,
 * covering folders, extensions, other characters and the length limit.
 */
#include <string>

#include <gtest/gtest.h>

#include "assets/assets.h"

namespace vantle::assets {
namespace {

// In "Café Crème.png" the two bytes of "é" and the space after them fold into one "-", giving
// "caf-cr-me".
TEST(FileStem, MakesSafeLowerCaseStems) {
  struct Case {
    std::string name;
    std::string want;
  } cases[] = {
      {"My Logo (final).PNG", "my-logo-final"},
      {"!!!.gif", "image"},
      {".png", "png"},
      {"", "image"},
      {"photo.jpg", "photo"},
      {"archive.tar.gz", "archive-tar"},
      {"../../x.png", "x"},
      {"C:\\Users\\me\\Pictures\\Cat Photo.jpeg", "cat-photo"},
      {"folder/", "image"},
      {"Café Crème.png", "caf-cr-me"},
      {"__--a--__", "a"},
      {"no-extension", "no-extension"},
      {std::string(45, 'a') + ".png", std::string(40, 'a')},
      // Cut at 40 characters, then "-" trimmed again.
      {std::string(39, 'a') + " b.png", std::string(39, 'a')},
  };
  for (const Case& c : cases) EXPECT_EQ(FileStem(c.name), c.want) << c.name;
}

}  // namespace
}  // namespace vantle::assets
