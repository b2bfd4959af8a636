// Selections copied from Figma, and the base64 forms they arrive in.
#include <gtest/gtest.h>

#include <string>

#include "base/base64.h"
#include "figma/figma_testing.h"
#include "figma/file.h"

namespace vantle::figma {
namespace {

using testing::Tree;

// One node with nothing but a name is enough to tell that the canvas came through the clipboard
// whole.
std::string sampleCanvas() {
  return testing::CanvasOf(testing::FigmaLikeSchema(),
                           Tree::Map({{"nodeChanges", Tree::List({Tree::Map({{"name", "Copied"}})})}}));
}

// Swaps the two characters in which the alphabets differ and leaves "=" alone, so padding can be
// varied separately with unpadded().
std::string toURLSafe(std::string s) {
  for (char& c : s) {
    if (c == '+') c = '-';
    if (c == '/') c = '_';
  }
  return s;
}

std::string unpadded(std::string s) {
  while (s.ends_with('=')) s.pop_back();
  return s;
}

// Breaks s into lines of width characters with the given line end.
std::string wrapped(std::string_view s, size_t width, std::string_view end) {
  std::string out;
  for (size_t i = 0; i < s.size(); i += width) {
    // substr stops at the end of s, so the last line may be shorter than width. It gets a line end
    // too, which puts white space right before the closing marker.
    out += s.substr(i, width);
    out += end;
  }
  return out;
}

// The meta data only has to match its marker pattern, as ParseClipboard does not decode it. The
// default therefore serves every case that is about the data.
std::string html(std::string_view data, std::string_view meta = "eyJmaWxlS2V5IjoiYWJjIn0K") {
  return "<meta charset=\"utf-8\"><div><span data-metadata=\"<!--(figmeta)" + std::string(meta) +
         "(/figmeta)-->\"></span><span data-buffer=\"<!--(figma)" + std::string(data) +
         "(/figma)-->\"></span></div>";
}

TEST(Clipboard, Base64Forms) {
  // Pad the canvas so that its base64 needs padding and uses both "+" and "/".
  std::string canvas = sampleCanvas();
  while (canvas.size() % 3 == 0) canvas.push_back('\0');
  // Three more bytes leave the remainder by three as it was, so padding is still needed. With a
  // remainder of 1 or 2, six bits of the 0xff byte fall into one character and give "/".
  canvas += "\xfb\xff\xbf";
  const std::string standard = base::EncodeBase64(canvas);
  ASSERT_TRUE(standard.ends_with('='));
  // The appended bytes do not yield "+" at either remainder, so it has to come from the rest of
  // the canvas. Without it the URL-safe cases would not cover "-".
  ASSERT_NE(standard.find('+'), std::string::npos);
  ASSERT_NE(standard.find('/'), std::string::npos);

  const std::pair<const char*, std::string> cases[] = {
      {"standard, padded", standard},
      {"standard, unpadded", unpadded(standard)},
      {"URL-safe, padded", toURLSafe(standard)},
      {"URL-safe, unpadded", unpadded(toURLSafe(standard))},
      {"broken across lines", wrapped(standard, 76, "\r\n")},
      {"broken with tabs and spaces", wrapped(unpadded(toURLSafe(standard)), 40, "\n\t  ")},
  };
  for (const auto& [what, data] : cases) {
    SCOPED_TRACE(what);
    auto f = ParseClipboard(html(data));
    ASSERT_TRUE(f) << f.error().Text();
    ASSERT_EQ(f->NodeChanges.size(), 1u);
    EXPECT_EQ(f->NodeChanges[0].Find("name")->AsString(), "Copied");
    EXPECT_EQ(f->Name, "");
    EXPECT_TRUE(f->Images.empty());
  }
}

TEST(Clipboard, Failures) {
  const std::string data = base::EncodeBase64(sampleCanvas());
  struct Case {
    const char* what;
    std::string html;
    std::string want;
    // True when the markers do not match or parseCanvas itself refuses the bytes; false when the
    // base64 between the markers cannot be decoded.
    bool itself;  // ErrNotFigma itself rather than wrapped
  };
  // "abcde" fails in all four forms because five characters leave a last quantum of one. "ab+_"
  // takes one character from each alphabet, so neither table accepts it. Empty data matches the
  // pattern and decodes to no bytes, so the error comes from parseCanvas and is not wrapped.
  const Case cases[] = {
      {"no markers", "<p>hello</p>", "figma: not a Figma file", true},
      {"data without meta", "<span>(figma)" + data + "(/figma)</span>", "figma: not a Figma file", true},
      {"meta without data", "(figmeta)abc(/figmeta)", "figma: not a Figma file", true},
      // Parentheses or other characters between the markers: no match at all.
      {"foreign characters", html("abc(def)"), "figma: not a Figma file", true},
      {"meta with foreign characters", html(data, "a.b"), "figma: not a Figma file", true},
      // A form feed passes the marker pattern but is not removed before decoding.
      {"form feed", html(data.substr(0, 8) + "\f" + data.substr(8)), "figma: not a Figma file: bad clipboard data",
       false},
      {"not base64 in any form", html("abcde"), "figma: not a Figma file: bad clipboard data", false},
      {"mixed alphabets", html("ab+_"), "figma: not a Figma file: bad clipboard data", false},
      {"padding inside", html("ab==cd=="), "figma: not a Figma file: bad clipboard data", false},
      {"empty data", html(""), "figma: not a Figma file", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto f = ParseClipboard(c.html);
    ASSERT_FALSE(f);
    EXPECT_EQ(f.error().Text(), c.want);
    EXPECT_TRUE(base::Is(f.error(), ErrNotFigma));
    EXPECT_EQ(f.error().SameAs(ErrNotFigma), c.itself);
  }

  // A FigJam board pasted is refused as such.
  auto jam = ParseClipboard(html(base::EncodeBase64(testing::Canvas({"x", "y"}, "fig-jam."))));
  ASSERT_FALSE(jam);
  // The chunks "x" and "y" are not compressed, so this also shows that the magic is judged before
  // any chunk is decompressed.
  EXPECT_TRUE(jam.error().SameAs(ErrFigJam));
}

TEST(Clipboard, FirstDataMarkerCounts) {
  const std::string good = base::EncodeBase64(sampleCanvas());
  auto f = ParseClipboard(html(good) + "(figma)" + base::EncodeBase64("junk") + "(/figma)");
  ASSERT_TRUE(f) << f.error().Text();
  // "junk" is sound base64 and matches first, so its four bytes go to parseCanvas and are refused
  // there. The good data behind it is not tried.
  auto g = ParseClipboard(html(base::EncodeBase64("junk")) + "(figma)" + good + "(/figma)");
  ASSERT_FALSE(g);
  EXPECT_TRUE(g.error().SameAs(ErrNotFigma));
}

TEST(Clipboard, DecodeBase64) {
  struct Case {
    std::string_view text;
    const char* want;  // nullptr: invalid
  };
  // "YQ" carries 12 bits: the first eight are "a" and the last four are dropped. "YQ=" fails both
  // ways, as three characters are no whole quantum and the unpadded form allows no "=". In "Y==="
  // at most two "=" are taken off, and the one left is in neither table. A vertical tab is not
  // among the white space removed.
  const Case cases[] = {
      {"", ""},
      {"YQ==", "a"},
      {"YQ", "a"},
      {"YWI=", "ab"},
      {"YWI", "ab"},
      {"YWJj", "abc"},
      {" Y W\nJ\rj\t", "abc"},
      {"-_-_", "\xfb\xff\xbf"},
      {"+/+/", "\xfb\xff\xbf"},
      {"Y", nullptr},
      {"Y===", nullptr},
      {"YQ=", nullptr},
      {"YQ==YQ==", nullptr},
      {"YQ=A", nullptr},
      {"YW\vJj", nullptr},
      {"YW*j", nullptr},
  };
  for (const Case& c : cases) {
    auto got = decodeBase64(c.text);
    if (c.want == nullptr) {
      ASSERT_FALSE(got) << c.text;
      EXPECT_EQ(got.error().Text(), "figma: invalid base64");
    } else {
      ASSERT_TRUE(got) << c.text;
      EXPECT_EQ(*got, c.want) << c.text;
    }
  }
}

}  // namespace
}  // namespace vantle::figma
