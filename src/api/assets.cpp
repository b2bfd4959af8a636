// The asset routes. Files come out of the asset folder only: the reference is confined to it
// (links resolved before the check), and the answer carries nosniff and a sandboxing CSP, so
// that even an SVG opened on its own cannot run or load anything. Uploads go through the
// engine, which checks the content before anything is written.
#include "api/assets.h"

#include <string>

#include "api/documents.h"
#include "api/respond.h"
#include "base/base64.h"
#include "base/strings.h"
#include "engine/project_service.h"
#include "execute/capture/asset_embed.h"
#include "fsx/file.h"
#include "json/value.h"

namespace vantle::api {

namespace {

constexpr std::string_view kInvalidAssetBody = "invalid json body";
constexpr std::string_view kAssetCSP = "default-src 'none'; img-src data:; style-src 'unsafe-inline'; sandbox";

}  // namespace

std::string_view assetContentType(std::string_view path) {
  const size_t slash = path.find_last_of('/');
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return "";
  const std::string ext = base::AsciiToLower(name.substr(dot));
  if (ext == ".png") return "image/png";
  if (ext == ".jpg" || ext == ".jpeg") return "image/jpeg";
  if (ext == ".webp") return "image/webp";
  if (ext == ".svg") return "image/svg+xml";
  if (ext == ".gif") return "image/gif";
  return "";
}

void getAssetRoute(Call& call) {
  auto d = mustDoc(call);
  if (!d) return;
  const std::string ref = call.req.get_param_value("url");
  if (ref.empty()) return writeError(call.res, 400, "missing url query parameter");
  auto path = d->AssetPath(ref);
  if (!path) return writeError(call.res, 400, path.error().Text());
  auto data = fsx::ReadFile(*path);
  if (!data) return writeError(call.res, 404, "asset not found (generation may still be pending or failed)");
  std::string type(assetContentType(*path));
  // Other files get the type their first bytes show, never one taken from the name.
  if (type.empty()) type = execute::mediaType("", *data);
  call.res.set_header("X-Content-Type-Options", "nosniff");
  call.res.set_header("Content-Security-Policy", std::string(kAssetCSP));
  call.res.status = 200;
  call.res.set_content(*data, type);
}

void uploadAssetRoute(Call& call, engine::ProjectService& projects) {
  auto d = mustDoc(call);
  if (!d) return;
  auto body = call.JSONBody();
  if (!body) {
    if (base::Is(body.error(), ErrBodyTooLarge)) return writeError(call.res, 413, assets::ErrTooLarge.Text());
    return writeError(call.res, 400, kInvalidAssetBody);
  }
  if (!body->IsNull() && !body->IsObject()) return writeError(call.res, 400, kInvalidAssetBody);
  std::string name, data;
  for (auto [key, out] : {std::pair{"name", &name}, std::pair{"data", &data}}) {
    const json::Value* v = body->IsObject() ? body->Find(key) : nullptr;
    if (!v || v->IsNull()) continue;
    if (!v->IsString()) return writeError(call.res, 400, kInvalidAssetBody);
    *out = v->AsString();
  }
  auto bytes = base::DecodeBase64(data);
  if (!bytes || bytes->empty()) return writeError(call.res, 400, "data must be the image in base64");
  data.clear();
  data.shrink_to_fit();
  auto asset = projects.UploadAsset(*d, name, *bytes);
  if (!asset) {
    static const ErrorStatus table[] = {{&assets::ErrTooLarge, 413},
                                        {&assets::ErrTooManyPixels, 413},
                                        {&assets::ErrNotImage, 415},
                                        {&assets::ErrUnsafeSVG, 415}};
    return writeError(call.res, StatusFor(asset.error(), table), asset.error().Text());
  }
  writeJSON(call.res, 201, asset->ToJSON());
}

base::Status RegisterAssetRoutes(Server& s, engine::ProjectService& projects) {
  TRY(s.Handle("GET /api/documents/{id}/assets", getAssetRoute));
  TRY(s.Handle("POST /api/documents/{id}/assets", WithService(projects, uploadAssetRoute),
               kAssetUploadLimit));
  return base::Ok();
}

}  // namespace vantle::api
