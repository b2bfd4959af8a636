// The OpenRouter-style images endpoint, for raster images and, from a vector model, SVG.
#include "base/base64.h"
#include "providers/answer.h"
#include "providers/exchange.h"
#include "providers/images.h"
#include "providers/media.h"

namespace vantle::providers {

// The svg flag picks the endpoint, the key, the default model and the output format together. An
// empty model or aspect means the default model or no aspect_ratio field.
base::Result<ImageResult> OpenRouterImage(const base::Context& ctx, const Clients& c,
                                          std::string_view model, std::string_view prompt,
                                          std::string_view aspect, bool svg) {
  const std::string base = svg ? c.VectorAPIBase() : c.ImageAPIBase();
  const std::string key = svg ? c.VectorAPIKey() : c.OpenRouterKey;
  if (key.empty()) {
    // The message names the endpoint, since the vector address can be set apart from the raster
    // one and the OpenRouter key need not serve it.
    if (svg) return base::Failf("no API key is configured for the vector endpoint {}", base);
    return base::Fail("OPENROUTER_API_KEY is not configured");
  }
  std::string m(model);
  if (m.empty()) m = svg ? kDefaultOpenRouterVectorModel : kDefaultOpenRouterImageModel;
  const std::string name = endpointName(base);

  json::Value body = json::Value::Object();
  body.Set("model", m);
  body.Set("prompt", std::string(prompt));
  body.Set("n", 1);
  if (!aspect.empty()) body.Set("aspect_ratio", std::string(aspect));
  if (svg) body.Set("output_format", "svg");
  netguard::Headers headers{{"Authorization", "Bearer " + key}};
  if (name == "openrouter") headers.push_back({"X-Title", "vantle"});

  base::Result<std::string> answer = postJSON(ctx, c, base + "/images", headers, body);
  // Wrapping adds the endpoint and model but keeps the cause, so a 402 still tests as ErrNoCredit.
  if (!answer) return base::Fail(base::Wrapf(answer.error(), "{} {}", name, m));

  const std::string what = fmt::format("decode {} response", name);
  const json::Value v = TRY_WRAP(what, parseAnswer(*answer));
  Fields f;
  const std::vector<json::Value> data = f.Arr(v, "data");
  std::string b64, mime;
  for (size_t i = 0; i < data.size(); ++i) {
    const std::string s = f.Str(data[i], "b64_json");
    const std::string t = f.Str(data[i], "media_type");
    // Only the first entry supplies the image and its type; the others are just read through f
    // before the status check.
    if (i == 0) b64 = s, mime = t;
  }
  TRY_WRAP(what, f.Status());
  if (b64.empty()) return base::Failf("{} {} returned no image", name, m);
  std::optional<std::string> bytes = base::DecodeBase64(b64);
  if (!bytes) return base::Failf("decode {} image: illegal base64 data", name);
  // A stated media type wins over the bytes, which are sniffed only when it is empty. Sniffing
  // never gives "svg", so an svg request passes the next check only with an SVG media type;
  // "image/png" fails as "returned png, not svg".
  const std::string ext = mime.empty() ? extForBytes(*bytes) : extForMime(mime);
  if (svg && ext != "svg") {
    return base::Failf("{} {} returned {}, not svg (use a vector model)", name, m, ext);
  }
  return ImageResult{.Bytes = std::move(*bytes), .Ext = ext, .MimeType = mime};
}

}  // namespace vantle::providers
