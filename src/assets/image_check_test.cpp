#include <stb_image_write.h>

#include <cstdint>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "assets/assets.h"
#include "assets/svg.h"

namespace vantle::assets {
namespace {

using ::testing::StartsWith;

void collect(void* ctx, void* data, int size) {
  static_cast<std::string*>(ctx)->append(static_cast<const char*>(data), static_cast<size_t>(size));
}

// Real files made by an encoder, so the header reader meets what programs write.
std::string png(int w, int h) {
  std::vector<uint8_t> pixels(static_cast<size_t>(w) * h * 3, 0x80);
  std::string out;
  EXPECT_TRUE(stbi_write_png_to_func(collect, &out, w, h, 3, pixels.data(), w * 3));
  return out;
}

std::string jpeg(int w, int h) {
  std::vector<uint8_t> pixels(static_cast<size_t>(w) * h * 3, 0x40);
  std::string out;
  EXPECT_TRUE(stbi_write_jpg_to_func(collect, &out, w, h, 3, pixels.data(), 90));
  return out;
}

// A GIF header and logical screen of w by h, with a one-pixel image.
std::string gif(int w, int h, std::string_view version = "GIF89a") {
  std::string out(version);
  out += static_cast<char>(w & 0xFF);
  out += static_cast<char>(w >> 8);
  out += static_cast<char>(h & 0xFF);
  out += static_cast<char>(h >> 8);
  out += std::string("\x80\x00\x00" "\x00\x00\x00" "\xff\xff\xff", 9);  // global palette of 2
  out += std::string("\x2c\0\0\0\0\x01\0\x01\0\0\x02\x02\x44\x01\0\x3b", 16);
  return out;
}

// A WebP file: RIFF header, then the first chunk with tag and the bytes from offset 16 on.
std::string webp(std::string_view tag, std::string body) {
  std::string out = "RIFF";
  out += std::string("\0\0\0\0", 4);
  out += "WEBP";
  out += tag;
  body.resize(std::max<size_t>(body.size(), 30 - 16), '\0');
  return out + body;
}

TEST(Inspect, ReadsRasterHeaders) {
  struct Case {
    std::string name;
    std::string data;
    std::string ext;
    double w, h;
  } cases[] = {
      {"png", png(33, 7), "png", 33, 7},
      {"jpeg", jpeg(20, 45), "jpg", 20, 45},
      {"gif89a", gif(300, 2), "gif", 300, 2},
      {"gif87a", gif(5, 600, "GIF87a"), "gif", 5, 600},
  };
  for (const Case& c : cases) {
    auto got = Inspect(c.data);
    ASSERT_TRUE(got) << c.name << ": " << got.error().Text();
    EXPECT_EQ(got->Ext, c.ext) << c.name;
    EXPECT_EQ(got->Width, c.w) << c.name;
    EXPECT_EQ(got->Height, c.h) << c.name;
  }
}

TEST(Inspect, ReadsOnlyTheHeader) {
  // The signature and IHDR chunk of a 4000 by 3000 PNG, followed by nothing a decoder could use.
  std::string head("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\0\x0f\xa0\0\0\x0b\xb8\x08\x06\0\0\0", 29);
  head += std::string(1000, '\0');
  auto got = Inspect(head);
  ASSERT_TRUE(got) << got.error().Text();
  EXPECT_EQ(got->Width, 4000);
  EXPECT_EQ(got->Height, 3000);
}

TEST(Inspect, WrapsTheDecodersMessage) {
  std::string broken = png(4, 4);
  broken.replace(12, 4, "XXXX");  // the first chunk is no longer IHDR
  // A GIF screen of zero width or height reads, but has no pixel: no image either.
  for (const std::string& data : {broken, std::string("\xFF\xD8\xFF", 3), gif(4, 4).substr(0, 7), gif(0, 5),
                                  gif(5, 0, "GIF87a")}) {
    auto got = Inspect(data);
    ASSERT_FALSE(got);
    EXPECT_TRUE(base::Is(got.error(), ErrNotImage));
    EXPECT_THAT(got.error().Text(), StartsWith(ErrNotImage.Text() + ": "));
    EXPECT_GT(got.error().Text().size(), ErrNotImage.Text().size() + 2);
  }
}

TEST(Inspect, ReadsWebPSizes) {
  struct Case {
    std::string name;
    std::string data;
    double w, h;  // 0: not an image
  } cases[] = {
      // VP8X: canvas width - 1 and height - 1 as 24-bit values at 24 and 27.
      {"VP8X", webp("VP8X", std::string(8, '\0') + std::string("\x7f\x07\x00\x37\x04\x00", 6)), 1920, 1080},
      // VP8: signature at 23, 14-bit sizes at 26 and 28 (upper bits are the scale).
      {"VP8", webp("VP8 ", std::string(7, '\0') + std::string("\x9d\x01\x2a\x80\xc2\x68\x41", 7)), 640, 360},
      {"VP8 bad signature", webp("VP8 ", std::string(7, '\0') + std::string("\x9d\x01\x2b\x80\x02\x68\x01", 7)), 0, 0},
      {"VP8 zero width", webp("VP8 ", std::string(7, '\0') + std::string("\x9d\x01\x2a\x00\xc0\x68\x41", 7)), 0, 0},
      // VP8L: 0x2f at 20, then (w-1) in bits 0-13 and (h-1) in bits 14-27.
      {"VP8L", webp("VP8L", std::string(4, '\0') + std::string("\x2f\x63\xc0\x18\x00", 5)), 100, 100},
      {"VP8L bad signature", webp("VP8L", std::string(4, '\0') + std::string("\x2e\x63\xc0\x18\x00", 5)), 0, 0},
      {"unknown chunk", webp("ALPH", ""), 0, 0},
  };
  for (const Case& c : cases) {
    auto got = Inspect(c.data);
    if (c.w == 0) {
      ASSERT_FALSE(got) << c.name;
      EXPECT_TRUE(base::Is(got.error(), ErrNotImage)) << c.name;
      continue;
    }
    ASSERT_TRUE(got) << c.name << ": " << got.error().Text();
    EXPECT_EQ(got->Ext, "webp");
    EXPECT_EQ(got->Width, c.w) << c.name;
    EXPECT_EQ(got->Height, c.h) << c.name;
  }
  // Fewer than 30 bytes.
  auto shortFile = webpSize(webp("VP8X", "").substr(0, 29));
  ASSERT_FALSE(shortFile);
  EXPECT_TRUE(base::Is(shortFile.error(), ErrNotImage));
}

TEST(Inspect, AcceptsExactlyTheLargestSize) {
  std::string data = png(2, 2);
  data.resize(MaxSize, '\0');
  auto atLimit = Inspect(data);
  ASSERT_TRUE(atLimit) << atLimit.error().Text();
  EXPECT_EQ(atLimit->Width, 2);
  data.push_back('\0');
  auto over = Inspect(data);
  ASSERT_FALSE(over);
  EXPECT_TRUE(base::Is(over.error(), ErrTooLarge));
  EXPECT_EQ(over.error().Text(), "image is larger than 20 MB");
}

// A PNG signature and IHDR chunk of w by h; the header reader needs nothing more.
std::string pngHeader(uint32_t w, uint32_t h) {
  std::string head("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16);
  for (uint32_t v : {w, h}) {
    for (int shift = 24; shift >= 0; shift -= 8) head += static_cast<char>((v >> shift) & 0xFF);
  }
  head += std::string("\x08\x06\0\0\0", 5);
  return head + std::string(64, '\0');
}

// A real JPEG whose frame header then claims w by h.
std::string jpegClaiming(int w, int h) {
  std::string data = jpeg(8, 8);
  const size_t sof = data.find("\xFF\xC0");
  EXPECT_NE(sof, std::string::npos);
  data[sof + 5] = static_cast<char>(h >> 8);
  data[sof + 6] = static_cast<char>(h & 0xFF);
  data[sof + 7] = static_cast<char>(w >> 8);
  data[sof + 8] = static_cast<char>(w & 0xFF);
  return data;
}

TEST(Inspect, RefusesImagesOverThePixelBudget) {
  struct Case {
    std::string name;
    std::string data;
    bool refused;
  } cases[] = {
      {"GIF of 65535 x 65535", gif(65535, 65535), true},
      {"JPEG of 65535 x 65535", jpegClaiming(65535, 65535), true},
      {"WebP of 16777216 x 16777216", webp("VP8X", std::string(8, '\0') + std::string("\xff\xff\xff\xff\xff\xff", 6)), true},
      {"PNG of 10000 x 10001", pngHeader(10000, 10001), true},
      {"PNG of exactly 100 megapixels", pngHeader(10000, 10000), false},
      {"JPEG of 12000 x 8000", jpegClaiming(12000, 8000), false},
  };
  for (const Case& c : cases) {
    auto got = Inspect(c.data);
    if (!c.refused) {
      EXPECT_TRUE(got) << c.name << ": " << got.error().Text();
      continue;
    }
    ASSERT_FALSE(got) << c.name;
    EXPECT_TRUE(base::Is(got.error(), ErrTooManyPixels)) << c.name << ": " << got.error().Text();
    EXPECT_THAT(got.error().Text(), StartsWith("image is larger than 100 megapixels: it is ")) << c.name;
  }
}

TEST(Inspect, SniffsOnlyAtTheStart) {
  // A PNG signature after one byte is no PNG; the bytes then fail as SVG.
  auto got = Inspect(" " + png(2, 2));
  ASSERT_FALSE(got);
  EXPECT_TRUE(base::Is(got.error(), ErrNotImage));
}

}  // namespace
}  // namespace vantle::assets
