// The Figma import route. The document and the agent check come before the body is read, so
// an import that could not run anyway never makes the daemon take in a large upload.
#include "api/figma.h"

#include <optional>
#include <string>
#include <utility>

#include "api/documents.h"
#include "api/respond.h"
#include "base/base64.h"
#include "engine/edit_ops.h"
#include "engine/project_service.h"
#include "figma/errors.h"
#include "figma/file.h"
#include "json/value.h"

namespace vantle::api {

namespace {

constexpr std::string_view kInvalidFigmaBody = "invalid json body";

void writeImportError(Call& call, const base::Error& err) {
  auto [status, message] = figmaFailure(err);
  writeError(call.res, status, message);
}

}  // namespace

// The order matters for errors that wrap several others: one holding both ErrNotFigma and
// ErrFigJam must answer 422, so FigJam is asked first.
std::pair<int, std::string> figmaFailure(const base::Error& err) {
  if (base::Is(err, figma::ErrFigJam)) {
    return {422, "FigJam boards have no layers to import; open a Figma design file"};
  }
  if (base::Is(err, figma::ErrNotFigma) || base::Is(err, engine::ErrNotFigma)) {
    return {415, "this is not a Figma file (.fig) or a selection copied from Figma"};
  }
  if (base::Is(err, engine::ErrBadEdit)) return {422, err.Text()};
  return {400, "could not read the Figma data: " + err.Text()};
}

void importFigmaRoute(Call& call, engine::ProjectService& projects) {
  auto d = mustDoc(call);
  if (!d || agentEditing(call, *d)) return;
  // Copied out of the parsed body, whose block ends before decoding starts, so the JSON tree of a
  // large upload is gone by then.
  std::string kind, data, html, page;
  {
    auto body = call.JSONBody();
    if (!body) {
      // The limit counts base64 text while the message speaks of the file inside, which is a
      // quarter smaller.
      if (base::Is(body.error(), ErrBodyTooLarge)) return writeError(call.res, 413, "the Figma file is over 100 MB");
      return writeError(call.res, 400, kInvalidFigmaBody);
    }
    // A JSON null passes here and reads as an object without members, so it ends in the answer
    // about kind.
    if (!body->IsNull() && !body->IsObject()) return writeError(call.res, 400, kInvalidFigmaBody);
    for (auto [key, out] : {std::pair{"kind", &kind}, std::pair{"data", &data}, std::pair{"html", &html},
                            std::pair{"page", &page}}) {
      const json::Value* v = body->IsObject() ? body->Find(key) : nullptr;
      if (!v || v->IsNull()) continue;
      if (!v->IsString()) return writeError(call.res, 400, kInvalidFigmaBody);
      *out = v->AsString();
    }
  }

  // The decoded bytes outlive the parsed file, which may view them.
  std::optional<std::string> bytes;
  // Only a placeholder, since a Result needs a value: both accepted kinds replace it and any other
  // returns.
  base::Result<figma::File> file = base::Fail("no Figma data");
  if (kind == "file") {
    bytes = base::DecodeBase64(data);
    // Missing data decodes to nothing, so it gets the same answer as bad base64.
    if (!bytes || bytes->empty()) return writeError(call.res, 400, "data must be the .fig file in base64");
    // The text is no longer needed once decoded; dropping it leaves one copy of the upload in
    // memory during the parse.
    data.clear();
    data.shrink_to_fit();
    file = figma::Parse(*bytes);
  } else if (kind == "clipboard") {
    file = figma::ParseClipboard(html);
  } else {
    return writeError(call.res, 400, R"(kind must be "file" or "clipboard")");
  }
  if (!file) return writeImportError(call, file.error());

  auto imported = projects.ImportFigma(call.Context(), *d, page, *file);
  // Import failures share the mapping with read failures, so a refused edit comes out as 422.
  if (!imported) return writeImportError(call, imported.error());
  writeJSON(call.res, 201, imported->ToJSON());
}

base::Status RegisterFigmaRoutes(Server& s, engine::ProjectService& projects) {
  TRY(s.Handle("POST /api/documents/{id}/figma", WithService(projects, importFigmaRoute),
               kFigmaUploadLimit));
  return base::Ok();
}

}  // namespace vantle::api
