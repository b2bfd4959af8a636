#include "desktop/project_files/file_names.h"

#include <gtest/gtest.h>

#include <string>

namespace vantle::desktop::project_files {
namespace {

std::string Repeat(std::string_view s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

TEST(DocumentPathTest, DocumentsAndNot) {
  struct Case {
    std::string path;
    bool document;
  };
  const Case cases[] = {
      {"Report.VNT", true},
      {"/a/b/old.Vantle", true},
      {"design.vnt", true},
      {"rel/dir/x.vantle", true},
      {"/a/b.vnt/", true},   // a trailing separator names the same file
      {"/a/b.vnt/.", true},  // so does a trailing "."
      {"..vnt", true},       // the first dot is not the only one
      {"notes.txt", false},
      {"vnt", false},   // no dot
      {".vnt", false},  // its only dot begins the name
      {"/a/.vnt", false},
      {"a.", false},  // an empty extension
      {"x.vnt.bak", false},
      {"/a/b.vnt/..", false},  // ends in ".."
      {"/", false},
      {"", false},
      {"a.v\xC3\xA9nt", false},  // only A to Z fold
      {"doc.\xFF", false},       // the extension is not UTF-8
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    base::Result<std::string> got = document_path(c.path);
    if (c.document) {
      ASSERT_TRUE(got.has_value()) << got.error().Text();
      EXPECT_EQ(*got, c.path);  // exactly as received
    } else {
      ASSERT_FALSE(got.has_value());
      EXPECT_EQ(got.error().Text(), "Choose a .vnt or .vantle file.");
    }
  }
}

TEST(DocumentPathTest, PathThatIsNotUtf8) {
  base::Result<std::string> got = document_path("/home/\xFF\xFE/a.vnt");
  ASSERT_FALSE(got.has_value());
  EXPECT_EQ(got.error().Text(), "The file path is not valid UTF-8.");
}

TEST(PercentDecodeTest, Table) {
  struct Case {
    std::string in, want;
  };
  const Case cases[] = {
      {"a%2Fb%zz%4", "a/b%zz%4"},
      {"%E2%82%AC", "\u20AC"},
      {"%e2%82%ac", "\u20AC"},
      {"%FF", "\uFFFD"},
      {"a+b", "a+b"},
      {"%", "%"},
      {"%4", "%4"},
      {"%%41", "%A"},
      {"100%", "100%"},
      {"%20name%20", " name "},
      {"my%20design.vnt", "my design.vnt"},
      {"%00", std::string(1, '\0')},
      {"\xC3\xA9t\xC3\xA9", "\u00E9t\u00E9"},  // raw UTF-8 passes
      {"%E2%82", "\uFFFD"},                    // a cut sequence is one replacement
      {"%E2%82x", "\uFFFDx"},
      {"%C0%AF", "\uFFFD\uFFFD"},           // never a valid lead byte
      {"%ED%A0%80", "\uFFFD\uFFFD\uFFFD"},  // a surrogate
  };
  for (const Case& c : cases) {
    EXPECT_EQ(percent_decode(c.in), c.want) << c.in;
  }
}

TEST(SafeFileNameTest, Table) {
  struct Case {
    std::string name;
    SaveKind kind;
    std::string want;
  };
  const std::string a150(150, 'a');
  const std::string spaced = "  " + std::string(148, 'b');
  const std::string cut_ext = std::string(97, 'c') + ".png" + std::string(49, 'd');
  const std::string colons = Repeat("e:", 150);
  const Case cases[] = {
      {"", SaveKind::kPng, "Untitled.png"},
      {"...", SaveKind::kPng, "Untitled.png"},
      {"  ", SaveKind::kPng, "Untitled.png"},
      {"/:*?\"<>|\\\t\x7F\xC2\x80", SaveKind::kPng, "Untitled.png"},  // all dropped
      {"  my: design?.vnt ", SaveKind::kVantle, "my design.vnt"},
      {"photo.jpeg", SaveKind::kJpeg, "photo.jpeg.jpg"},
      {"Logo.PNG", SaveKind::kPng, "Logo.PNG"},
      {"logo", SaveKind::kSvg, "logo.svg"},
      {". a .", SaveKind::kHtml, " a .html"},  // white space first, then dots
      {"a\nb\rc", SaveKind::kPdf, "abc.pdf"},
      {"r\xC3\xA9sum\xC3\xA9", SaveKind::kWebp, "r\xC3\xA9sum\xC3\xA9.webp"},
      {"\u3000wide\u3000", SaveKind::kPng, "wide.png"},  // Unicode white space
      {"png", SaveKind::kPng, "png.png"},
      // 150 characters: the first 100 survive, before trimming and before the extension.
      {a150, SaveKind::kPng, std::string(100, 'a') + ".png"},
      {spaced, SaveKind::kPng, std::string(98, 'b') + ".png"},
      {cut_ext, SaveKind::kPng, std::string(97, 'c') + ".pn.png"},
      {colons, SaveKind::kPng, std::string(100, 'e') + ".png"},  // dropped ones do not count
      {Repeat("\u00E9", 150), SaveKind::kPng,
       Repeat("\u00E9", 100) + ".png"},  // characters, not bytes
  };
  for (const Case& c : cases) {
    EXPECT_EQ(safe_file_name(c.name, c.kind), c.want) << c.name;
  }
}

}  // namespace
}  // namespace vantle::desktop::project_files
