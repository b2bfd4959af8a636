/*
 * Checks the image calls end to end against FakeService, which plays the image services. A test
 * registers an answer for a path, points the clients at the service through LocalClients, sets the
 * key the call needs, and then compares the returned ImageResult and the request the service
 * recorded. Request bodies are compared as whole strings, which works because JSON members are
 * written in key order. Failure tests pair a broken or empty answer with the full error text.
 */
#include "providers/images.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/base64.h"
#include "netguard/blocked.h"
#include "providers/test_server.h"

namespace vantle::providers {
namespace {

using ::testing::HasSubstr;
using testing::FakeService;
using testing::kJPEGBytes;
using testing::kPNGBytes;
using testing::LocalClients;

const base::Context imagesBg = base::Background();

TEST(GeminiImageTest, SendsThePromptAndReturnsTheFirstInlineImageOfAnyCandidate) {
  FakeService svc;
  // The first candidate holds only text, and in the second the image follows a text part, so the
  // call has to search across candidates and parts.
  const std::string answer =
      R"({"candidates":[{"content":{"parts":[{"text":"Here is your fox"}]}},)"
      R"({"content":{"parts":[{"text":"again"},{"inlineData":{"mimeType":"image/jpeg","data":")" +
      base::EncodeBase64(kJPEGBytes) + R"("}}]}}]})";
  svc.Reply("/v1beta/models/gemini-2.5-flash-image:generateContent", 200, answer);
  // The model is part of the path; the empty model of the first call goes to the
  // gemini-2.5-flash-image path above.
  svc.Reply("/v1beta/models/gemini-x:generateContent", 200, answer);
  Clients c = LocalClients(svc);
  c.GeminiKey = "g-key";

  ImageResult img = GeminiImage(imagesBg, c, "a red fox", "").value();
  EXPECT_EQ(img.Bytes, kJPEGBytes);
  EXPECT_EQ(img.Ext, "jpg");
  EXPECT_EQ(img.MimeType, "image/jpeg");
  EXPECT_EQ(img.SourceURL, "");
  ASSERT_TRUE(GeminiImage(imagesBg, c, "a red fox", "gemini-x"));

  const auto seen = svc.Requests();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].method, "POST");
  EXPECT_EQ(seen[0].Header("x-goog-api-key"), "g-key");
  EXPECT_EQ(seen[0].Header("Content-Type"), "application/json");
  EXPECT_EQ(seen[0].body, R"({"contents":[{"parts":[{"text":"a red fox"}]}]})");
  EXPECT_EQ(seen[1].path, "/v1beta/models/gemini-x:generateContent");
}

TEST(GeminiImageTest, AnswerFailures) {
  const std::pair<std::string, std::string> cases[] = {
      {R"({"error":{"message":"quota exceeded"}})", "gemini: quota exceeded"},
      {R"({"candidates":[{"content":{"parts":[{"text":"no"}]}}]})",
       "gemini returned no image for this prompt"},
      {"<html>", "decode gemini response: invalid character '<' looking for beginning of value"},
      {R"({"candidates":{}})",
       "decode gemini response: json: cannot unmarshal object into field candidates of type array"},
      {R"({"candidates":[{"content":{"parts":[{"inlineData":{"data":"***"}}]}}]})",
       "decode image: illegal base64 data"},
  };
  for (const auto& [answer, want] : cases) {
    FakeService svc;
    // Answers whatever path is asked for, so the cases need not name the model's path. The answer
    // is captured by reference, which holds because the service ends with the loop step.
    svc.Fallback([&answer](const httplib::Request&, httplib::Response& res) {
      res.set_content(answer, "application/json");
    });
    Clients c = LocalClients(svc);
    c.GeminiKey = "k";
    auto res = GeminiImage(imagesBg, c, "p", "");
    ASSERT_FALSE(res) << answer;
    EXPECT_EQ(res.error().Text(), want);
  }
}

TEST(OpenAIImageTest, SendsModelPromptAndCountAndReadsTheFirstImage) {
  FakeService svc;
  // Two images are offered, and the type named with the first decides the extension. The second
  // must be ignored.
  svc.Reply("/v1/images/generations", 200,
            R"({"data":[{"b64_json":")" + base::EncodeBase64("webp bytes") +
                R"(","mime_type":"image/webp"},{"b64_json":"eA=="}]})");
  Clients c = LocalClients(svc);
  c.OpenAIKey = "o-key";
  ImageResult img = OpenAIImage(imagesBg, c, "a fox", "").value();
  EXPECT_EQ(img.Bytes, "webp bytes");
  EXPECT_EQ(img.Ext, "webp");
  EXPECT_EQ(img.MimeType, "image/webp");
  const auto seen = svc.Requests();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].Header("Authorization"), "Bearer o-key");
  EXPECT_EQ(seen[0].body, R"({"model":"gpt-image-1","n":1,"prompt":"a fox"})");

  svc.Reply("/v1/images/generations", 200, R"({"data":[{"b64_json":"eA=="}]})");
  EXPECT_EQ(OpenAIImage(imagesBg, c, "a fox", "").value().Ext, "png");  // no media type named
  // An empty first entry ends the call with an error although the second has data: only the first
  // is read.
  svc.Reply("/v1/images/generations", 200, R"({"data":[{"b64_json":""},{"b64_json":"eA=="}]})");
  EXPECT_EQ(OpenAIImage(imagesBg, c, "a fox", "").error().Text(), "openai returned no image");
}

TEST(OpenRouterImageTest, RasterRequestAtTheTrimmedBase) {
  FakeService svc;
  svc.Reply("/or/images", 200, R"({"data":[{"b64_json":")" + base::EncodeBase64(kPNGBytes) + R"("}]})");
  Clients c = LocalClients(svc);
  // The trailing slashes are dropped before "/images" is added, so the request arrives at
  // "/or/images".
  c.OpenRouterBaseURL = svc.URL("/or///");
  c.OpenRouterKey = "or-key";
  ImageResult img = OpenRouterImage(imagesBg, c, "", "a fox", "16:9", false).value();
  EXPECT_EQ(img.Bytes, kPNGBytes);
  EXPECT_EQ(img.Ext, "png");  // sniffed, the answer named no type
  // The extension is known, but the type stays empty when the answer names none.
  EXPECT_EQ(img.MimeType, "");
  const auto seen = svc.Requests();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].Header("Authorization"), "Bearer or-key");
  EXPECT_EQ(seen[0].Header("X-Title"), "");  // only the OpenRouter service gets the title
  // The empty model became the default one here. The aspect ratio is sent because it was given;
  // the vector request in the next test has none and leaves the field out.
  EXPECT_EQ(seen[0].body,
            R"({"aspect_ratio":"16:9","model":"recraft/recraft-v4.1","n":1,"prompt":"a fox"})");
}

TEST(OpenRouterImageTest, VectorRequestsAndAnswersThatAreNotSVG) {
  FakeService svc;
  Clients c = LocalClients(svc);
  c.OpenRouterKey = "or-key";  // the vector endpoint is the image endpoint: the key serves both
  const std::string name = "127.0.0.1:" + std::to_string(svc.Port());

  svc.Reply("/or/images", 200,
            R"({"data":[{"b64_json":")" + base::EncodeBase64("<svg/>") +
                R"(","media_type":"image/svg+xml"}]})");
  ImageResult img = OpenRouterImage(imagesBg, c, "", "a fox", "", true).value();
  EXPECT_EQ(img.Bytes, "<svg/>");
  EXPECT_EQ(img.Ext, "svg");
  // The svg flag changes the default model and adds output_format; back() is the latest request.
  EXPECT_EQ(svc.Requests().back().body,
            R"({"model":"recraft/recraft-v4.1-vector","n":1,"output_format":"svg","prompt":"a fox"})");

  svc.Reply("/or/images", 200,
            R"({"data":[{"b64_json":")" + base::EncodeBase64(kPNGBytes) +
                R"(","media_type":"image/png"}]})");
  // The answer decodes well, but its format is png, and with svg set that is an error and not a
  // result.
  EXPECT_EQ(OpenRouterImage(imagesBg, c, "", "a fox", "", true).error().Text(),
            name + " recraft/recraft-v4.1-vector returned png, not svg (use a vector model)");

  svc.Reply("/or/images", 200, R"({"data":[]})");
  EXPECT_EQ(OpenRouterImage(imagesBg, c, "m/x", "a fox", "", false).error().Text(),
            name + " m/x returned no image");
  // Valid JSON of the wrong shape is a decode error, unlike the empty list above, which means no
  // image.
  svc.Reply("/or/images", 200, "[]");
  EXPECT_EQ(OpenRouterImage(imagesBg, c, "m/x", "a fox", "", false).error().Text(),
            "decode " + name + " response: json: cannot unmarshal array into an answer object");
}

// Checks the form Recraft receives: the prompt field only when one is given, and the image as
// the file "input.png" whatever its format.
void expectRecraftForm(const testing::Seen& req, const std::string& prompt,
                       const std::string& image) {
  // A failed ASSERT leaves only this helper, not the calling test. The boundary must be exactly 60
  // hex digits.
  EXPECT_THAT(req.Header("Content-Type"),
              ::testing::MatchesRegex("multipart/form-data; boundary=[0-9a-f]{60}"));
  // The service lists form fields among the files too, so a prompt makes two entries.
  ASSERT_EQ(req.files.size(), prompt.empty() ? 1u : 2u);
  auto img = req.files.find("image");
  ASSERT_NE(img, req.files.end());
  EXPECT_EQ(img->second.filename, "input.png");
  EXPECT_EQ(img->second.content_type, "application/octet-stream");
  EXPECT_EQ(img->second.content, image);
  if (!prompt.empty()) {
    auto p = req.files.find("prompt");
    ASSERT_NE(p, req.files.end());
    EXPECT_EQ(p->second.content, prompt);
    // An empty file name marks a plain field.
    EXPECT_EQ(p->second.filename, "");
  }
}

TEST(RecraftTransformTest, SendsTheImageAsAFormWithThePromptOnlyWhenSet) {
  FakeService svc;
  // The answer carries a PNG while the request sends a JPEG, so the byte check below cannot be met
  // by the input.
  const std::string dataPNG = "data:image/png;base64," + base::EncodeBase64(kPNGBytes);
  svc.Reply("/v1/images/replace_background", 200, R"({"image":")" + dataPNG + R"("})");
  svc.Reply("/v1/images/vectorize", 200, R"({"image":")" + dataPNG + R"("})");
  Clients c = LocalClients(svc);
  c.RecraftKey = "r-key";

  ImageResult replaced = RecraftTransform(imagesBg, c, "replace_background", kJPEGBytes, "a beach").value();
  EXPECT_EQ(replaced.Bytes, kPNGBytes);
  EXPECT_EQ(replaced.Ext, "png");
  EXPECT_EQ(replaced.MimeType, "image/png");
  EXPECT_EQ(replaced.SourceURL, "");
  // A data address is svg for "vectorize", whatever type it names.
  EXPECT_EQ(RecraftTransform(imagesBg, c, "vectorize", kJPEGBytes, "").value().Ext, "svg");

  const auto seen = svc.Requests();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].Header("Authorization"), "Bearer r-key");
  expectRecraftForm(seen[0], "a beach", kJPEGBytes);
  expectRecraftForm(seen[1], "", kJPEGBytes);
  EXPECT_NE(seen[0].Header("Content-Type"), seen[1].Header("Content-Type"));  // fresh boundaries
}

TEST(RecraftTransformTest, DownloadsAnAnsweredAddressThroughTheGuardedClient) {
  FakeService svc;
  svc.Reply("/files/result.svg", 200, "<svg/>", "image/svg+xml");
  svc.Reply("/files/result", 200, kPNGBytes, "application/octet-stream");
  Clients c = LocalClients(svc);
  c.RecraftKey = "r-key";

  // The query must not hide the ".svg" ending from the extension, and it stays in SourceURL.
  svc.Reply("/v1/images/remove_background", 200,
            R"({"image":")" + svc.URL("/files/result.svg?sig=1") + R"("})");
  ImageResult svg = RecraftTransform(imagesBg, c, "remove_background", kPNGBytes, "").value();
  EXPECT_EQ(svg.Ext, "svg");  // the address names an svg file
  EXPECT_EQ(svg.Bytes, "<svg/>");
  EXPECT_EQ(svg.SourceURL, svc.URL("/files/result.svg?sig=1"));
  EXPECT_EQ(svg.MimeType, "");

  // Neither the address nor the media type names an image format here. The PNG bytes come out as
  // png, while "vectorize" gives svg for the same bytes.
  svc.Reply("/v1/images/remove_background", 200, R"({"image":")" + svc.URL("/files/result") + R"("})");
  EXPECT_EQ(RecraftTransform(imagesBg, c, "remove_background", kPNGBytes, "").value().Ext, "png");
  svc.Reply("/v1/images/vectorize", 200, R"({"image":")" + svc.URL("/files/result") + R"("})");
  EXPECT_EQ(RecraftTransform(imagesBg, c, "vectorize", kPNGBytes, "").value().Ext, "svg");

  // Without private fetch an answer cannot point the daemon at a local address.
  c.Download = DownloadClient(false);
  auto refused = RecraftTransform(imagesBg, c, "vectorize", kPNGBytes, "");
  ASSERT_FALSE(refused);
  // The call to the service itself still succeeds, since it uses another client; the text shows
  // the download step around doRequest's own "request <host>".
  EXPECT_THAT(refused.error().Text(), ::testing::StartsWith("download recraft image: request 127.0.0.1:"));
  EXPECT_TRUE(base::Is(refused.error(), netguard::ErrBlocked));
}

TEST(RecraftTransformTest, AnswerFailures) {
  // A missing field and an empty one count the same. A data address without a comma has an error
  // of its own, and a number is refused as the wrong type.
  const std::pair<std::string, std::string> cases[] = {
      {R"({})", "recraft returned no image"},
      {R"({"image":""})", "recraft returned no image"},
      {R"({"image":"data:image/png;base64"})", "decode recraft image: the data address has no comma"},
      {R"({"image":"data:image/png;base64,***"})", "decode recraft image: illegal base64 data"},
      {R"({"image":7})",
       "decode recraft response: json: cannot unmarshal number into field image of type string"},
  };
  for (const auto& [answer, want] : cases) {
    FakeService svc;
    svc.Reply("/v1/images/vectorize", 200, answer);
    Clients c = LocalClients(svc);
    // A key must be set, or the call would fail before the service is asked.
    c.RecraftKey = "k";
    EXPECT_EQ(RecraftTransform(imagesBg, c, "vectorize", "x", "").error().Text(), want) << answer;
  }
}

}  // namespace
}  // namespace vantle::providers
