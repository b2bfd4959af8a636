// POST /api/documents/{id}/export: code exports answer {"html", "warnings"}; image exports
// answer the file's bytes, with their warnings in two response headers.
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "api/documents.h"
#include "api/render_routes.h"
#include "api/respond.h"
#include "api/urlpath.h"
#include "execute/capture/export_types.h"
#include "execute/engine.h"
#include "json/write.h"
#include "render/renderer.h"

namespace vantle::api {
namespace {

// This route writes "JSON" in capitals.
constexpr std::string_view kInvalidExportBody = "invalid JSON body";

// Members the body leaves out keep these defaults: no nodes, an empty format and scale 0. They are
// passed on as they stand, so the engine sees a 0 scale rather than a missing one.
struct exportRequest {
  std::vector<std::string> nodes;
  std::string format;
  double scale = 0;
};

// The body as an export request; nothing when a member has the wrong type. A null member, or
// a null among the nodes, reads as empty.
std::optional<exportRequest> decodeExport(const json::Value& body) {
  exportRequest out;
  if (const json::Value* nodes = body.Find("nodes"); nodes && !nodes->IsNull()) {
    if (!nodes->IsArray()) return std::nullopt;
    for (const json::Value& n : nodes->Items()) {
      if (n.IsNull()) {
        // A null keeps its place as an empty id, so ["a", null] still counts as two nodes and
        // imageExport refuses it.
        out.nodes.emplace_back();
      } else if (n.IsString()) {
        out.nodes.push_back(n.AsString());
      } else {
        return std::nullopt;
      }
    }
  }
  if (const json::Value* format = body.Find("format"); format && !format->IsNull()) {
    if (!format->IsString()) return std::nullopt;
    out.format = format->AsString();
  }
  if (const json::Value* scale = body.Find("scale"); scale && !scale->IsNull()) {
    if (!scale->IsNumber()) return std::nullopt;
    out.scale = scale->AsNumber();
  }
  return out;
}

std::string moreWarnings(size_t n) { return fmt::format("…and {} more warnings", n); }

// Measures one warning as it will stand in the header, encoded as JSON and then escaped, since
// escaping can make a single byte three bytes long.
size_t escapedStringSize(std::string_view s) {
  std::string text;
  json::AppendString(text, s);
  return EscapeQuery(text).size();
}

void imageExport(Call& call, execute::Engine& exec, doc::Document& d,
                 const exportRequest& req) {
  // Checked before the engine is called, so no node or several never start a render.
  if (req.nodes.size() != 1) {
    return writeError(call.res, 400, "an image export takes exactly one node");
  }
  auto image = exec.ExportImage(call.Context(), d, req.nodes.front(),
                                                         req.format, req.scale);
  if (!image) {
    const base::Error& err = image.error();
    // The table ties named errors to statuses. The 503 also steers the text below, which then says
    // that the renderer is what the export lacks.
    static const ErrorStatus table[] = {{&execute::ErrBadExport, 400},
                                        {&execute::ErrNoNode, 404},
                                        {&render::ErrUnavailable, 503}};
    int status = StatusFor(err, table);
    std::string text = err.Text();
    if (status == 503) text = "image export needs the renderer: " + text;
    return writeError(call.res, status, text);
  }
  if (!image->warnings.empty()) {
    call.res.set_header("X-Vantle-Warnings", warningsHeader(image->warnings));
    // The count is the full number of warnings, even where warningsHeader had to shorten the list.
    call.res.set_header("X-Vantle-Warning-Count", std::to_string(image->warnings.size()));
  }
  // The server writes Content-Length from the body it sends.
  call.res.status = 200;
  call.res.set_content(image->data, image->contentType);
}

// The status hangs on the error's wording: a text containing "not found" gives 404, anything else
// 400. Rewording such an error in the engine changes what clients get.
void codeExport(Call& call, execute::Engine& exec, doc::Document& d,
                const exportRequest& req) {
  auto code = exec.ExportCode(call.Context(), d, req.nodes, req.format);
  if (!code) {
    std::string text = code.error().Text();
    return writeError(call.res, text.find("not found") != std::string::npos ? 404 : 400, text);
  }
  writeJSON(call.res, 200, code->ToJSON());
}

}  // namespace

// Returns the whole list when it fits. Otherwise it keeps as many leading warnings as fit and
// closes with a note that counts the rest, so the value remains a complete JSON array.
std::string warningsHeader(const std::vector<std::string>& warnings) {
  auto escapedArray = [](const std::vector<std::string>& list) {
    json::Value arr = json::Value::Array();
    for (const std::string& w : list) arr.Push(json::Value(w));
    // An array of strings always encodes.
    return EscapeQuery(json::Write(arr).value_or("[]"));
  };
  std::string whole = escapedArray(warnings);
  if (whole.size() <= kMaxWarningsHeader) return whole;

  // The budget starts with the closing note at its longest. With 12 warnings it is measured with
  // "12"; if 5 are kept the note says 7, which is shorter, so the result cannot outgrow the
  // estimate.
  size_t size = escapedArray({moreWarnings(warnings.size())}).size();
  size_t kept = 0;
  for (const std::string& w : warnings) {
    size_t next = size + escapedStringSize(w) + 3;  // "%2C" before the next element
    // Stops at the first warning that does not fit instead of trying later ones, so the kept ones
    // are an unbroken start of the list. They are never all kept: all of them plus the note would
    // be longer than the whole that was already too long.
    if (next > kMaxWarningsHeader) break;
    size = next;
    ++kept;
  }
  std::vector<std::string> out(warnings.begin(), warnings.begin() + static_cast<ptrdiff_t>(kept));
  out.push_back(moreWarnings(warnings.size() - kept));
  return escapedArray(out);
}

// A body that does not decode and one with a wrongly typed member both leave req empty and get the
// same 400. The format then picks the path: the names in ImageTypes go to imageExport, and any
// other, even an empty one, goes to ExportCode to judge.
void exportRoute(Call& call, execute::Engine& exec) {
  auto d = mustDoc(call);
  if (!d) return;
  auto body = decodeBody(call, /*quiet=*/true);
  std::optional<exportRequest> req;
  if (body) req = decodeExport(*body);
  if (!req) return writeError(call.res, 400, kInvalidExportBody);
  if (execute::ImageTypes().contains(req->format)) return imageExport(call, exec, *d, *req);
  codeExport(call, exec, *d, *req);
}

}  // namespace vantle::api
