/*
 * Exercises decoding with small pictures built in memory, and refusals with data that is broken,
 * cut short or only a header. Lossless PNG round trips compare every byte, while the JPEG and GIF
 * checks look only at size and alpha.
 */
#include "trace/image.h"

#include <gtest/gtest.h>

#include "base/base64.h"
#include "trace/test_images.h"

namespace vantle::trace {
namespace {

// A GIF header of the given size with nothing after it: enough for the size check.
std::string GifHeader(int w, int h) {
  // Sizes are stored low byte first: 16385 is 0x4001, so it becomes 1 and then 64. With the three
  // closing bytes the header is 13 bytes long, just enough to get past the decoder's check for a
  // cut header.
  std::string s = "GIF89a";
  s += char(w & 0xFF), s += char(w >> 8), s += char(h & 0xFF), s += char(h >> 8);
  // The explicit length is needed because a plain literal would end at its first zero byte.
  s += std::string("\0\0\0", 3);
  return s;
}

TEST(DecodeTest, ReadsPngJpegAndGif) {
  Image img = testing::Filled(7, 5, {10, 20, 30, 200});
  // A fully transparent pixel that keeps red 255: premultiplying would turn it to 0 and fail the
  // comparison below.
  testing::Rect(img, 0, 0, 1, 1, {255, 0, 0, 0});
  const Image png = decodeImage(testing::Png(img)).value();
  EXPECT_EQ(png.W, 7);
  EXPECT_EQ(png.H, 5);
  EXPECT_EQ(png.Pix, img.Pix) << "not premultiplied";

  std::string jpeg;
  stbi_write_jpg_to_func([](void* c, void* d, int n) { static_cast<std::string*>(c)->append(static_cast<char*>(d), n); },
                         &jpeg, img.W, img.H, 4, img.Pix.data(), 90);
  // JPEG carries no alpha, so it reads back as 255 although the source had 200. Colours are not
  // compared because the compression is lossy.
  const Image fromJpeg = decodeImage(jpeg).value();
  EXPECT_EQ(fromJpeg.W, 7);
  EXPECT_EQ(fromJpeg.At(3, 3)[3], 255);

  // A 1x1 transparent GIF.
  const std::string gif = base::DecodeBase64("R0lGODlhAQABAIAAAAAAAP///yH5BAEAAAAALAAAAAABAAEAAAIBRAA7").value();
  const Image fromGif = decodeImage(gif).value();
  EXPECT_EQ(fromGif.W, 1);
  EXPECT_EQ(fromGif.At(0, 0)[3], 0);
}

TEST(DecodeTest, Refusals) {
  const std::string prefix = "decode source image (PNG, JPEG or GIF): ";
  struct Case {
    std::string name;
    std::string data;
    std::string want;  // the cause after the prefix; empty: any cause but "too large"
  };
  const Case cases[] = {
      {"too wide", GifHeader(16385, 10), "image is 16385x10, too large to trace"},
      {"too many pixels", GifHeader(9000, 8000), "image is 9000x8000, too large to trace"},
      {"largest side, header only", GifHeader(16384, 2), ""},
      {"bitmap", "BM" + std::string(60, '\0'), "unknown image format"},
      {"text", "hello", "unknown image format"},
      {"cut gif header", "GIF89a\x01", "unexpected EOF"},
      {"broken png", "\x89PNG\r\n\x1a\n garbage", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto got = decodeImage(c.data);
    // Must stop the test here, since error() is read next.
    ASSERT_FALSE(got);
    const std::string text = got.error().Text();
    ASSERT_EQ(text.substr(0, prefix.size()), prefix);
    // These cases pass the size check and fail later, where the wording comes from stb. The
    // 16384x2 header shows that the largest side itself is allowed.
    if (c.want.empty()) {
      EXPECT_EQ(text.find("too large"), std::string::npos) << text;
    } else {
      EXPECT_EQ(text.substr(prefix.size()), c.want);
    }
  }
}

TEST(DecodeTest, EncodedPngReadsBack) {
  Image img = testing::Filled(3, 4, {1, 2, 3, 4});
  testing::Rect(img, 1, 1, 2, 2, {200, 100, 50, 255});
  const std::string png = encodePng(img).value();
  EXPECT_EQ(decodeImage(png).value().Pix, img.Pix);
  // A default image is 0x0, which the encoder refuses.
  EXPECT_FALSE(encodePng(Image()));
}

}  // namespace
}  // namespace vantle::trace
