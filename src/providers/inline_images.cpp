// Gemini and OpenAI Images: one JSON request, an answer with the image inline as base64.
#include "base/base64.h"
#include "providers/answer.h"
#include "providers/exchange.h"
#include "providers/images.h"
#include "providers/media.h"

namespace vantle::providers {

// Walks every part of every candidate and keeps the first one with image data. The base64 text
// sits in found->Bytes until the end, where the decoded bytes replace it and Ext is filled in from
// the media type.
base::Result<ImageResult> GeminiImage(const base::Context& ctx, const Clients& c,
                                      std::string_view prompt, std::string_view model) {
  if (c.GeminiKey.empty()) return base::Fail("GEMINI_API_KEY is not configured");
  const std::string m(model.empty() ? kDefaultGeminiImageModel : model);
  json::Value part = json::Value::Object({{"text", std::string(prompt)}});
  json::Value content = json::Value::Object({{"parts", json::Value::Array({part})}});
  json::Value body = json::Value::Object({{"contents", json::Value::Array({content})}});
  const std::string answer =
      TRY(postJSON(ctx, c, c.GeminiAPIBase() + "/v1beta/models/" + m + ":generateContent",
                   {{"x-goog-api-key", c.GeminiKey}}, body));

  const json::Value v = TRY_WRAP("decode gemini response", parseAnswer(answer));
  Fields f;
  const std::vector<json::Value> candidates = f.Arr(v, "candidates");
  const json::Value error = f.Obj(v, "error");
  std::optional<ImageResult> found;
  for (const json::Value& cand : candidates) {
    for (const json::Value& p : f.Arr(f.Obj(cand, "content"), "parts")) {
      const json::Value inline_ = f.Obj(p, "inlineData");
      const std::string data = f.Str(inline_, "data");
      const std::string mime = f.Str(inline_, "mimeType");
      // A part whose data reads as empty, such as a text part, is passed over. The loops go on
      // after a hit, so the fields of later parts are also read through f before its status is
      // checked.
      if (!found && !data.empty()) {
        found = ImageResult{.Bytes = data, .Ext = "", .MimeType = mime};
      }
    }
  }
  TRY_WRAP("decode gemini response", f.Status());
  // An error object outranks an image: an answer holding both fails with the error's message.
  if (error.IsObject()) return base::Failf("gemini: {}", f.Str(error, "message"));
  if (!found) return base::Fail("gemini returned no image for this prompt");
  std::optional<std::string> bytes = base::DecodeBase64(found->Bytes);
  if (!bytes) return base::Fail("decode image: illegal base64 data");
  found->Bytes = std::move(*bytes);
  found->Ext = extForMime(found->MimeType);
  return std::move(*found);
}

// Asks for one image (n is 1) and decodes it from the first entry of the data array. Later entries
// are read through f too, so they count in its status, but their contents are dropped.
base::Result<ImageResult> OpenAIImage(const base::Context& ctx, const Clients& c,
                                      std::string_view prompt, std::string_view model) {
  if (c.OpenAIKey.empty()) return base::Fail("OPENAI_API_KEY is not configured");
  const std::string m(model.empty() ? kDefaultOpenAIImageModel : model);
  json::Value body =
      json::Value::Object({{"model", m}, {"n", 1}, {"prompt", std::string(prompt)}});
  const std::string answer =
      TRY(postJSON(ctx, c, c.OpenAIAPIBase() + "/v1/images/generations",
                   {{"Authorization", "Bearer " + c.OpenAIKey}}, body));

  const json::Value v = TRY_WRAP("decode openai response", parseAnswer(answer));
  Fields f;
  const std::vector<json::Value> data = f.Arr(v, "data");
  std::string b64, mime;
  for (size_t i = 0; i < data.size(); ++i) {
    const std::string s = f.Str(data[i], "b64_json");
    const std::string t = f.Str(data[i], "mime_type");
    // The comma joins both assignments under the if, so text and type come from the same entry. If
    // entry 0 has no text the call fails below, whatever entry 1 holds.
    if (i == 0) b64 = s, mime = t;
  }
  TRY_WRAP("decode openai response", f.Status());
  if (b64.empty()) return base::Fail("openai returned no image");
  std::optional<std::string> bytes = base::DecodeBase64(b64);
  if (!bytes) return base::Fail("decode image: illegal base64 data");
  // An empty mime gives Ext "png" through extForMime, while MimeType stays empty.
  return ImageResult{.Bytes = std::move(*bytes), .Ext = extForMime(mime), .MimeType = mime};
}

}  // namespace vantle::providers
