// Image type sniffing and decoding, as uploads, imports and tracing use them: Inspect names a
// known type with a finite positive size; the import names one of its own types or none; the
// tracer's decoder gives exactly width × height pixels within its limits;
// sniffing always names some type.
#include <cmath>
#include <optional>
#include <string>

#include "assets/assets.h"
#include "execute/import_image_api.h"
#include "fuzz.h"
#include "providers/media.h"
#include "trace/image.h"

using namespace vantle;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes = fuzz::text(data, size);

  auto info = assets::Inspect(bytes);
  if (info) {
    const std::string& ext = info->Ext;
    FUZZ_CHECK(ext == "png" || ext == "jpg" || ext == "gif" || ext == "webp" || ext == "svg", ext);
    FUZZ_CHECK(std::isfinite(info->Width) && std::isfinite(info->Height));
    FUZZ_CHECK(info->Width > 0 && info->Height > 0);
  }

  const std::optional<std::string> ext = execute::imageExt(bytes, "upload.svg");
  if (ext) FUZZ_CHECK(*ext == "png" || *ext == "jpg" || *ext == "gif" || *ext == "webp" || *ext == "svg", *ext);

  auto img = trace::decodeImage(bytes);
  if (img) {
    FUZZ_CHECK(img->W > 0 && img->H > 0);
    FUZZ_CHECK(img->Pix.size() == size_t(img->W) * size_t(img->H) * 4);
  }

  FUZZ_CHECK(!providers::sniffContentType(bytes).empty());
  (void)providers::extForBytes(bytes);
  return 0;
}
