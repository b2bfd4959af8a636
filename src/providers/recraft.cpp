// Recraft's image transforms: the image goes up as a form, the answer names the result inline
// (a data address) or as an address to download.
#include <openssl/rand.h>

#include "base/base64.h"
#include "providers/answer.h"
#include "providers/exchange.h"
#include "providers/images.h"
#include "providers/media.h"

namespace vantle::providers {
namespace {

// Gives 60 hex digits from 30 random bytes, within the 70 characters multipart allows a boundary.
// A boundary must not occur inside the image, which this length makes practically certain without
// searching the bytes.
base::Result<std::string> randomBoundary() {
  unsigned char raw[30];
  if (RAND_bytes(raw, sizeof raw) != 1) return base::Fail("no random bytes");
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (unsigned char b : raw) {
    // The high half comes first: 0xA7 gives "a7".
    out += kHex[b >> 4];
    out += kHex[b & 15];
  }
  return out;
}

}  // namespace

// Sends the image, with the prompt if there is one, as a multipart form and returns the result
// from either kind of address. Only a downloaded result carries SourceURL; only an inline one
// carries MimeType.
base::Result<ImageResult> RecraftTransform(const base::Context& ctx, const Clients& c,
                                           std::string_view operation, std::string_view image,
                                           std::string_view prompt) {
  if (c.RecraftKey.empty()) return base::Fail("RECRAFT_API_KEY is not configured");

  const std::string boundary = TRY_WRAP("build form", randomBoundary());
  std::string form;
  form.reserve(image.size() + 512);
  if (!prompt.empty()) {
    form += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"prompt\"\r\n\r\n";
    form += prompt;
    form += "\r\n";
  }
  // Each part opens with "--" and the boundary, and an empty line ends its headers. The final
  // delimiter has "--" on both sides, while the Content-Type header below names the boundary
  // without dashes.
  form += "--" + boundary +
          "\r\nContent-Disposition: form-data; name=\"image\"; filename=\"input.png\"\r\n"
          "Content-Type: application/octet-stream\r\n\r\n";
  form += image;
  form += "\r\n--" + boundary + "--\r\n";

  netguard::Request req;
  req.method = "POST";
  req.url = c.RecraftAPIBase() + "/v1/images/" + std::string(operation);
  req.headers = {{"Authorization", "Bearer " + c.RecraftKey},
                 {"Content-Type", "multipart/form-data; boundary=" + boundary}};
  req.body = std::move(form);
  const std::string answer = TRY(doRequest(ctx, c.HTTP, std::move(req)));

  const json::Value v = TRY_WRAP("decode recraft response", parseAnswer(answer));
  Fields f;
  const std::string address = f.Str(v, "image");
  TRY_WRAP("decode recraft response", f.Status());
  if (address.empty()) return base::Fail("recraft returned no image");

  const bool vectorize = operation == "vectorize";
  if (address.starts_with("data:")) {
    const size_t comma = address.find(',');
    if (comma == std::string::npos) {
      return base::Fail("decode recraft image: the data address has no comma");
    }
    std::optional<std::string> bytes = base::DecodeBase64(std::string_view(address).substr(comma + 1));
    if (!bytes) return base::Fail("decode recraft image: illegal base64 data");
    // Skips the five characters of "data:" and stops at the first ';' or ','. In
    // "data:image/svg+xml;base64,..." the ';' is at 18, so 13 characters remain: "image/svg+xml".
    // The comma found above guarantees a stop.
    const std::string mime = address.substr(5, address.find_first_of(";,") - 5);
    return ImageResult{.Bytes = std::move(*bytes),
                       .Ext = vectorize ? "svg" : extForMime(mime),
                       .MimeType = mime};
  }

  // An address inside an answer goes through the guarded client.
  netguard::Request get;
  get.url = address;
  base::Result<std::string> bytes = doRequest(ctx, c.Download, std::move(get));
  if (!bytes) return base::Fail(base::Wrap("download recraft image", bytes.error()));
  // ".svg" may stand anywhere in the address, even before a query. SVG has to be recognised here
  // because extForBytes would answer "png" for it.
  const bool isSVG = vectorize || address.find(".svg") != std::string::npos;
  // The extension is taken before the bytes are moved into the result on the next line.
  std::string ext = isSVG ? "svg" : extForBytes(*bytes);
  return ImageResult{.Bytes = std::move(*bytes), .Ext = std::move(ext), .SourceURL = address};
}

}  // namespace vantle::providers
