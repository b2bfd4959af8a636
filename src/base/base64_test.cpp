#include "base/base64.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace vantle::base {
namespace {

TEST(Base64, DecodesAndRefuses) {
  struct Case {
    std::string_view in;
    std::optional<std::string> want;
  };
  const Case cases[] = {
      {"", std::string()},
      {"Zg==", std::string("f")},
      {"Zm8=", std::string("fo")},
      {"Zm9v", std::string("foo")},
      {"Zm9vYg", std::string("foob")},  // padding left out
      {"iVBORw0KGgo=", std::string("\x89PNG\r\n\x1a\n", 8)},
      {"+/+/", std::string("\xfb\xff\xbf", 3)},
      {"Zm9v!", std::nullopt},  // not in the alphabet
      {"Z", std::nullopt},      // a lone character cannot hold a byte
      {"Zg=", std::nullopt},    // wrong padding
      {"Zh==", std::nullopt},   // stray bits after the last byte
      {"Zm 9v", std::nullopt},  // white space is not Base64
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DecodeBase64(c.in), c.want) << c.in;
  }
}

TEST(Base64, PadsLikeTheStandardEncoding) {
  for (auto [in, out] : std::vector<std::pair<std::string, std::string>>{
           {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="},
           {"\xff\xfe\xfd", "//79"}}) {
    EXPECT_EQ(EncodeBase64(in), out);
  }
}

}  // namespace
}  // namespace vantle::base
