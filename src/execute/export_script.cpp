// Export: the script function that writes nodes to files while a run goes on.
#include "execute/export_script.h"

#include <fmt/format.h>

#include "base/gofmt.h"
#include "base/strings.h"
#include "doc/atomic_write.h"
#include "doc/document.h"
#include "execute/capture_page.h"
#include "execute/capture_source.h"
#include "execute/engine.h"
#include "execute/export_image.h"
#include "execute/html_export.h"
#include "execute/stream.h"
#include "execute/svgout/svg_writer.h"
#include "fsx/dirs.h"
#include "fsx/path.h"
#include "layout/expand.h"
#include "render/capturer.h"
#include "schema/fills.h"
#include "schema/node.h"

namespace vantle::execute {

namespace {

constexpr std::string_view requiredMessage = "Export requires (nodeIds, format, outputPath)";

// Pdf is in this list because it goes through raster and the renderer just like the pictures.
bool isRaster(std::string_view f) {
  return f == "png" || f == "jpeg" || f == "webp" || f == "pdf";
}
bool isHTML(std::string_view f) { return f == "html-css" || f == "html-tailwind"; }

// The non-empty segments of path: "/a//b/" gives a and b. They are views into path, so the string
// behind it must outlive them.
std::vector<std::string_view> split(std::string_view path) {
  std::vector<std::string_view> out;
  size_t start = 0;
  while (start <= path.size()) {
    const size_t slash = path.find('/', start);
    const size_t end = slash == std::string_view::npos ? path.size() : slash;
    if (end > start) out.push_back(path.substr(start, end - start));
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  return out;
}

// A boolean option; anything but a boolean counts as absent.
bool flag(const json::Value& options, std::string_view key, bool fallback) {
  const json::Value* v = options.IsObject() ? options.Find(key) : nullptr;
  return v != nullptr && v->IsBool() ? v->AsBool() : fallback;
}

// The theme axis → theme choices of the options; members that are not texts are dropped.
schema::ThemeSelection themeOf(const json::Value& options) {
  schema::ThemeSelection theme;
  const json::Value* v = options.IsObject() ? options.Find("theme") : nullptr;
  if (v == nullptr || !v->IsObject()) return theme;
  for (const auto& [axis, choice] : v->Members()) {
    if (choice.IsString()) theme[axis] = choice.AsString();
  }
  return theme;
}

// Replaces the file at path with data, whole: a half-written picture never stands under the
// name asked for.
base::Status writeExport(const std::string& path, std::string_view data) {
  if (auto ok = doc::AtomicWrite(path, data); !ok) {
    return runtimeState::fail(fmt::format("write {}: {}", path, ok.error().Text()));
  }
  return base::Ok();
}

// One checked Export call; exportNodes fills it, then runs svg, raster or html. A path joins
// st.files only after its write succeeded. Nodes go in list order and the first failure ends the
// job; files written for earlier nodes are not removed here.
struct exportJob {
  runtimeState& st;
  std::vector<std::string> ids;
  std::string format;
  std::string out;     // absolute
  std::string docDir;  // the folder of the document's file
  json::Value options;

  base::Status makeDir(std::string_view dir, std::string_view what) const {
    if (auto ok = fsx::MkdirAll(dir, 0755); !ok) {
      return runtimeState::fail(fmt::format("{}: {}", what, ok.error().Text()));
    }
    return base::Ok();
  }

  // Writes one svg per node. If out names the file, its parent folder is made, otherwise out
  // itself is the folder: for a single node /w/a.svg makes /w, while /w/icons makes /w/icons.
  base::Status svg(const json::Value& expanded, const layout::Boxes& boxes) {
    const bool named = namesFile(out, format, ids.size());
    TRY(makeDir(named ? fsx::Dir(out) : out, "create export dir"));
    const schema::ThemeSelection theme = themeOf(options);
    // One themed canvas serves every node: exportSource finds nothing left to resolve in it.
    const json::Value source = theme.empty() ? expanded : themedCanvas(st, theme);
    for (const std::string& id : ids) {
      json::Value node = TRY(exportSource(st, source, id));
      const std::string path = exportPath(out, named, id, format);
      // Must come before render, so that the text is made from the rewritten urls.
      rebaseAssets(node, docDir, fsx::Dir(path));
      svgWriter w{.boxes = boxes, .measure = &st.engine->Measurer()};
      const std::string text = w.render(node);
      TRY(writeExport(path, text));
      st.files.push_back(path);
      for (std::string& warning : w.warnings) st.warn(std::move(warning));
    }
    return base::Ok();
  }

  // Has the renderer draw a page for each node and writes the bytes it returns. The folder rule is
  // that of svg, but urls are not rebased: the page carries docDir as its BaseDir instead.
  base::Status raster(render::Capturer& r, const json::Value& expanded,
                      const layout::Boxes& boxes) {
    const bool named = namesFile(out, format, ids.size());
    TRY(makeDir(named ? fsx::Dir(out) : out, "create export dir"));
    // Only a positive number counts: 0.5 stays 0.5, while 0, -1, a text or nothing give 2.
    const json::Value* s = options.IsObject() ? options.Find("scale") : nullptr;
    const double scale = s != nullptr && s->IsNumber() && s->AsNumber() > 0 ? s->AsNumber() : 2;
    std::string background(exportBackground(format));
    if (const json::Value* b = options.IsObject() ? options.Find("background") : nullptr;
        b != nullptr && b->IsString() && !b->AsString().empty()) {
      background = b->AsString();
    }
    for (const std::string& id : ids) {
      drawSource src = TRY(captureSource(st, expanded, boxes, id));
      // Without a layout entry for the node, the page takes its size from this initial box.
      layout::Box box{};
      if (auto it = src.boxes.find(schema::NodeID(src.node)); it != src.boxes.end()) {
        box = it->second;
      }
      writtenPage page = capturePage(src.node, src.boxes, background, fontLinks(st, src.node));
      // Passed on before the capture, so they reach st even when the capture fails.
      for (std::string& warning : page.warnings) st.warn(std::move(warning));
      render::Page capture{.HTML = std::move(page.html),
                           .BaseDir = docDir,
                           .Width = box.W,
                           .Height = box.H,
                           .MaxPixels = exportScriptMaxPixels};
      auto bytes = r.Capture(st.ctx, capture, format, scale);
      if (!bytes) return runtimeState::fail(fmt::format("Export {}: {}", id, bytes.error().Text()));
      const std::string path = exportPath(out, named, id, format);
      TRY(writeExport(path, *bytes));
      st.files.push_back(path);
    }
    return base::Ok();
  }

  // Puts all the nodes in one file: out is the file's path whatever its extension and however many
  // ids there are. The text is built first, so a failed htmlExport returns before a folder is
  // made.
  base::Status html(const json::Value& expanded, const layout::Boxes& boxes) {
    const std::string outDir = fsx::Dir(out);
    std::string text = TRY(htmlExport(
        st, expanded, boxes, ids, format, themeOf(options), flag(options, "includeHtmlScaffold", true),
        flag(options, "includeLayerNames", true),
        [&](const json::Value& node) { rebaseAssets(node, docDir, outDir); }));
    TRY(makeDir(outDir, "create output dir"));
    TRY(writeExport(out, text));
    st.files.push_back(out);
    return base::Ok();
  }
};

}  // namespace

// Tells whether outputPath is the file to write rather than a folder to fill. That takes exactly
// one node and a last segment whose extension fits the format: with jpeg, /o/pic.JPG is a file;
// with png, /o/v1.2 is a folder. The extension is lowered before comparing, the format is not.
bool namesFile(std::string_view outputPath, std::string_view format, size_t count) {
  if (count != 1) return false;
  std::string_view last = outputPath;
  if (const size_t slash = last.rfind('/'); slash != std::string_view::npos) {
    last = last.substr(slash + 1);
  }
  const size_t dot = last.rfind('.');
  if (dot == std::string_view::npos) return false;
  const std::string ext = base::AsciiToLower(last.substr(dot + 1));
  return ext == format || (format == "jpeg" && ext == "jpg");
}

// Slashes in an id would read as folders that were never made, so they become underscores: with
// png, card/title under /o gives /o/card_title.png.
std::string exportPath(std::string_view outputPath, bool named, std::string_view id,
                       std::string_view format) {
  if (named) return std::string(outputPath);
  std::string name(id);
  for (char& c : name) {
    if (c == '/') c = '_';
  }
  return fsx::Join({outputPath, fmt::format("{}.{}", name, format)});
}

// Climbs from base, taken as a folder, to the last shared segment, then goes down to target: from
// /w/out/svg to /w/img/a.png only w is shared, giving ../../img/a.png. Equal paths give ".". Paths
// that are not both absolute have no common start to count from, hence nullopt.
std::optional<std::string> relativePath(std::string_view base, std::string_view target) {
  if (!base.starts_with('/') || !target.starts_with('/')) return std::nullopt;
  // Kept in locals because split returns views into them.
  const std::string b = fsx::Clean(base);
  const std::string t = fsx::Clean(target);
  const std::vector<std::string_view> from = split(b);
  const std::vector<std::string_view> to = split(t);
  size_t common = 0;
  while (common < from.size() && common < to.size() && from[common] == to[common]) ++common;
  std::string rel;
  for (size_t i = common; i < from.size(); ++i) rel += rel.empty() ? ".." : "/..";
  for (size_t i = common; i < to.size(); ++i) {
    if (!rel.empty()) rel += '/';
    rel += to[i];
  }
  return rel.empty() ? std::string(".") : rel;
}

// Changes the "./" fill urls of node and its descendants in place: with docDir /w and outputDir
// /w/out, ./a.png becomes ../a.png. A result never starts with "./", so a second pass changes
// nothing. If either folder is not absolute, the urls stay as they are.
void rebaseAssets(const json::Value& node, std::string_view docDir, std::string_view outputDir) {
  if (!node.IsObject()) return;
  schema::FillTargets(node, [&](json::Value fill) {
    const json::Value* url = fill.Find("url");
    if (url == nullptr || !url->IsString() || !url->AsString().starts_with("./")) return;
    const std::string target = fsx::Join({docDir, std::string_view(url->AsString()).substr(2)});
    if (auto rel = relativePath(outputDir, target)) fill.Set("url", *rel);
  });
  const json::Value* kids = node.Find("children");
  if (kids == nullptr || !kids->IsArray()) return;
  const std::vector<json::Value> children = kids->Items();
  for (const json::Value& child : children) rebaseAssets(child, docDir, outputDir);
}

// Checks the arguments, the format and the renderer, in that order, before the layout is computed
// or a folder made. Success returns an empty value; the written paths are in st.files.
base::Result<json::Value> exportNodes(runtimeState& st, const std::vector<json::Value>& args) {
  // A pre-run writes nothing, whatever its arguments: the real run writes once.
  if (auto held = holdWhileStreaming(st)) return *held;
  // A missing argument reads as an empty value, so too few arguments end in the same message as
  // wrong types.
  auto arg = [&args](size_t i) { return i < args.size() ? args[i] : json::Value(); };
  const json::Value list = arg(0);
  const json::Value format = arg(1);
  const json::Value output = arg(2);
  if (!list.IsArray() || list.Items().empty() || !format.IsString() ||
      format.AsString().empty() || !output.IsString() || output.AsString().empty()) {
    return runtimeState::fail(std::string(requiredMessage));
  }
  exportJob job{.st = st, .ids = {}, .format = format.AsString(), .out = {}, .docDir = {},
                .options = arg(3)};
  if (!job.options.IsObject()) job.options = json::Value();
  for (const json::Value& id : list.Items()) {
    // An entry that is not a text keeps its place as an empty id, so namesFile sees the length of
    // the list as given.
    job.ids.push_back(id.IsString() ? id.AsString() : std::string());
  }
  if (!isRaster(job.format) && !isHTML(job.format) && job.format != "svg") {
    return runtimeState::fail(fmt::format("unknown export format {}", base::Quote(job.format)));
  }
  // Held to the end of the call, since raster works on a plain reference to it.
  std::shared_ptr<render::Capturer> renderer;
  if (isRaster(job.format)) {
    if (st.engine != nullptr) renderer = st.engine->renderer();
    std::string reason;
    if (!renderer) {
      reason = "no renderer configured";
    } else if (!renderer->Available()) {
      base::Status why = renderer->Err();
      reason = why ? std::string(render::ErrUnavailable.Text()) : why.error().Text();
    }
    if (!reason.empty()) {
      return runtimeState::fail(
          fmt::format("Export {} needs the renderer ({}); use svg, html-tailwind or html-css",
                      base::Quote(job.format), reason));
    }
  }
  job.docDir = st.doc != nullptr ? fsx::Dir(st.doc->Path()) : std::string(".");
  const std::string& path = output.AsString();
  // A relative path starts at the document's folder: with the document in /w, out/a.svg means
  // /w/out/a.svg.
  job.out = path.starts_with('/') ? fsx::Clean(path) : fsx::Join({job.docDir, path});

  const layout::Boxes boxes = st.layout();
  const json::Value expanded = layout::Expand(st.tree);
  if (job.format == "svg") {
    TRY(job.svg(expanded, boxes));
  } else if (isHTML(job.format)) {
    TRY(job.html(expanded, boxes));
  } else {
    TRY(job.raster(*renderer, expanded, boxes));
  }
  return json::Value();
}

std::vector<apiFunction> exportAPI() {
  return {apiFunction{"Export",
                      [](runtimeState& st, apiCall& call) { return exportNodes(st, call.args); },
                      {}, touchNone, 4}};
}

}  // namespace vantle::execute
