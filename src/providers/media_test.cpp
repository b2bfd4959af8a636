/*
 * Checks the media type table in both directions and the sniffing of short byte samples. The
 * samples are only file headers, because sniffContentType compares leading bytes and never parses
 * an image. Each sniffing case also runs through extForBytes, which pins how the many content
 * types fall back to "png".
 */
#include "providers/media.h"

#include <gtest/gtest.h>

namespace vantle::providers {
namespace {

using namespace std::string_literals;

// The s suffix keeps the zero bytes; a plain literal converted to std::string would stop at the
// first one.
const std::string kPNG = "\x89PNG\r\n\x1a\n\0\0\0\rIHDR"s;
const std::string kJPEG = "\xff\xd8\xff\xe0\0\x10JFIF"s;
// The 0x24 and the three zeros fill the size field, which the WebP mask ignores.
const std::string kWebP = "RIFF\x24\0\0\0WEBPVP8 "s;
const std::string kGIF = "GIF89a\x01\0\x01\0"s;

TEST(MediaTest, ExtForMimeUsesTheBuiltInTable) {
  const std::pair<std::string, std::string> cases[] = {
      {"image/png", "png"},
      {"image/jpeg", "jpg"},  // never "jpe" or "jfif", whatever the system lists
      {"IMAGE/JPEG; q=0.9", "jpg"},
      {" image/webp ", "webp"},
      {"image/svg+xml", "svg"},
      {"image/gif", "gif"},
      {"image/tiff", "tif"},
      {"image/x-unknown", "png"},
      {"text/html", "png"},
      {"", "png"},
      {"not a type", "png"},
      {"image/", "png"},
  };
  for (const auto& [mime, want] : cases) EXPECT_EQ(extForMime(mime), want) << mime;
}

TEST(MediaTest, MimeForExt) {
  EXPECT_EQ(mimeForExt("jpg"), "image/jpeg");
  EXPECT_EQ(mimeForExt("jpeg"), "image/jpeg");
  EXPECT_EQ(mimeForExt("png"), "image/png");
  EXPECT_EQ(mimeForExt("webp"), "image/webp");
  EXPECT_EQ(mimeForExt("exe"), "");
}

TEST(MediaTest, SniffAndExtForBytes) {
  struct Case {
    std::string data;
    std::string type;
    std::string ext;
  };
  // The HTML rows cover leading blanks, lower-case tags and a tag closed by ">". A bare svg tag
  // matches no signature and so sniffs as plain text, as does empty data.
  const Case cases[] = {
      {kPNG, "image/png", "png"},
      {kJPEG, "image/jpeg", "jpg"},
      {kWebP, "image/webp", "webp"},
      {kGIF, "image/gif", "png"},
      {"  \n<!DOCTYPE html><html></html>", "text/html; charset=utf-8", "png"},
      {"<HTML>", "text/html; charset=utf-8", "png"},
      {"<p>hi</p>", "text/html; charset=utf-8", "png"},
      {"<svg xmlns=\"http://www.w3.org/2000/svg\"/>", "text/plain; charset=utf-8", "png"},
      {"<?xml version=\"1.0\"?><svg/>", "text/xml; charset=utf-8", "png"},
      {"%PDF-1.7", "application/pdf", "png"},
      {"just words", "text/plain; charset=utf-8", "png"},
      {"\x01\x02\x03"s, "application/octet-stream", "png"},
      {"", "text/plain; charset=utf-8", "png"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(sniffContentType(c.data), c.type) << c.data;
    EXPECT_EQ(extForBytes(c.data), c.ext) << c.data;
  }
}

}  // namespace
}  // namespace vantle::providers
