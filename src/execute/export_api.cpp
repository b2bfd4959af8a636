// Export: the script function that writes nodes to files while a run goes on.
#include "execute/export_api.h"

#include <filesystem>
#include <system_error>

#include <fmt/format.h>

#include "base/gofmt.h"
#include "base/strings.h"
#include "doc/atomic_write.h"
#include "doc/document.h"
#include "execute/capture/capture_page.h"
#include "execute/capture/export_size.h"
#include "execute/engine.h"
#include "execute/html/html_export.h"
#include "execute/run_capture.h"
#include "execute/run_views.h"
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

// Turns a script's Export call into finished file contents and puts them on disk only when the run
// is committed. exportNodes checks the arguments, settles the format and output path, and gives an
// exportJob the layout and the expanded tree. The job's svg, raster or html method makes the data
// and passes it through keep, which queues it in st.out.exports. commitExports later empties that
// queue to disk and lists what was written in st.out.files.
constexpr std::string_view requiredMessage = "Export requires (nodeIds, format, outputPath)";

// The formats drawn by the renderer, which is why "pdf" belongs here. The comparison is exact, so
// "PNG" is not a known format.
bool isRaster(std::string_view f) {
  return f == "png" || f == "jpeg" || f == "webp" || f == "pdf";
}
bool isHTML(std::string_view f) { return f == "html-css" || f == "html-tailwind"; }

// The extension of the path's last element (from its last "."), without the dot and in lower
// case; none without a dot.
std::optional<std::string> extensionOf(std::string_view path) {
  // Cut to the last element first: in "/x.png/a" the dot belongs to a folder and must not count.
  std::string_view last = path;
  if (const size_t slash = last.rfind('/'); slash != std::string_view::npos) {
    last = last.substr(slash + 1);
  }
  const size_t dot = last.rfind('.');
  if (dot == std::string_view::npos) return std::nullopt;
  // "a.tar.svg" gives "svg". A name ending in a dot gives an empty extension, which is not the
  // same as none.
  return base::AsciiToLower(last.substr(dot + 1));
}

// The extensions a file of the format may have, for messages.
std::string extensionsOf(std::string_view format) {
  if (isHTML(format)) return ".html or .htm";
  if (format == "jpeg") return ".jpg or .jpeg";
  return "." + std::string(format);
}

// The elements between slashes, empty ones dropped: "/p//sub/" gives "p" and "sub", "/" gives
// nothing. The views point into path, so its text must outlive the result.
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

// One Export call's settled arguments. It refers to the run state instead of owning it, so it must
// not outlive the run; the files it makes end up in that state's queue.
struct exportJob {
  runtimeState& st;
  std::vector<std::string> ids;
  std::string format;
  std::string out;     // absolute
  std::string docDir;  // the folder of the document's file
  json::Value options;

  // Files are only ever written under a name with the format's own extension, so an export
  // cannot replace a file of another kind.
  base::Status checkName(const std::string& path) const {
    if (exportExtension(path, format)) return base::Ok();
    return runtimeState::fail(fmt::format("Export {}: the file name {} does not end in {}",
                                          base::Quote(format), base::Quote(fsx::Base(path)),
                                          extensionsOf(format)));
  }

  // What the commit will need of the disk, checked now so that the script hears of it: no
  // file stands where a folder must be made, and no folder where the file goes.
  static base::Status writable(const std::string& path, std::string_view what) {
    // Climbs from the file's folder to the nearest ancestor that exists. For "/d/taken/x/a.svg"
    // with a plain file at "/d/taken", "/d/taken/x" is not found and the next step up reports
    // "/d/taken".
    std::error_code ec;
    for (std::string at = fsx::Dir(path);; at = fsx::Dir(at)) {
      const std::filesystem::file_status s = std::filesystem::status(at, ec);
      if (std::filesystem::exists(s)) {
        if (!std::filesystem::is_directory(s)) {
          return runtimeState::fail(fmt::format("{}: mkdir {}: not a directory", what, at));
        }
        // An existing folder settles it, since whatever lies above it must be a folder too.
        break;
      }
      // The top of the path is its own parent; without this stop the climb would not end.
      if (at == "/" || at == "." || fsx::Dir(at) == at) break;
    }
    if (std::filesystem::is_directory(path, ec)) {
      return runtimeState::fail(fmt::format("write {}: is a directory", path));
    }
    return base::Ok();
  }

  // Keeps a file for the commit.
  base::Status keep(std::string path, std::string data, std::string_view what) const {
    // Both checks come before the push, so a refused file is not queued.
    TRY(checkName(path));
    TRY(writable(path, what));
    st.out.exports.push_back({std::move(path), std::move(data)});
    return base::Ok();
  }

  // Writes one SVG file for each id. An id that fails ends the loop, but the files kept before it
  // stay queued and are written if the script catches the error and the run commits.
  base::Status svg(const json::Value& expanded, const layout::Boxes& boxes) {
    const bool named = namesFile(out, format, ids.size());
    const schema::ThemeSelection theme = themeOf(options);
    // One themed canvas serves every node: exportSource finds nothing left to resolve in it.
    const json::Value source = theme.empty() ? expanded : themedCanvas(st, theme);
    for (const std::string& id : ids) {
      json::Value node = TRY(exportSource(st, source, id));
      // Needed before rendering, because the asset URLs are rewritten relative to the folder this
      // file goes to.
      const std::string path = exportPath(out, named, id, format);
      rebaseAssets(node, docDir, fsx::Dir(path));
      svgWriter w{.boxes = boxes, .measure = &st.in.engine->Measurer()};
      TRY(keep(path, w.render(node), "create export dir"));
      for (std::string& warning : w.warnings) st.warn(std::move(warning));
    }
    return base::Ok();
  }

  // Captures one picture for each id through the renderer. The page gets the document's folder as
  // its base, so unlike svg and html nothing is rebased here.
  base::Status raster(render::Capturer& r, const json::Value& expanded,
                      const layout::Boxes& boxes) {
    const bool named = namesFile(out, format, ids.size());
    const json::Value* s = options.IsObject() ? options.Find("scale") : nullptr;
    // Zero, negative numbers and values that are not numbers all fall back to 2.
    const double scale = s != nullptr && s->IsNumber() && s->AsNumber() > 0 ? s->AsNumber() : 2;
    // Starts from the format's own default; an option that is empty or not a text leaves it in
    // place.
    std::string background(exportBackground(format));
    if (const json::Value* b = options.IsObject() ? options.Find("background") : nullptr;
        b != nullptr && b->IsString() && !b->AsString().empty()) {
      background = b->AsString();
    }
    for (const std::string& id : ids) {
      drawSource src = TRY(captureSource(st, expanded, boxes, id));
      layout::Box box{};
      if (auto it = src.boxes.find(schema::NodeID(src.node)); it != src.boxes.end()) {
        box = it->second;
      }
      writtenPage page = capturePage(src.node, src.boxes, background, fontLinks(st, src.node));
      for (std::string& warning : page.warnings) st.warn(std::move(warning));
      render::Page capture{.HTML = std::move(page.html),
                           .BaseDir = docDir,
                           .Width = box.W,
                           .Height = box.H,
                           .MaxPixels = exportScriptMaxPixels};
      auto bytes = r.Capture(st.in.ctx, capture, format, scale);
      // Names the node, since one call may capture several: "Export b: browser went away".
      if (!bytes) return runtimeState::fail(fmt::format("Export {}: {}", id, bytes.error().Text()));
      TRY(keep(exportPath(out, named, id, format), std::move(*bytes), "create export dir"));
    }
    return base::Ok();
  }

  // Puts all ids into a single file, so the output path is taken as the file's name whatever the
  // number of nodes, and exportPath plays no part.
  base::Status html(const json::Value& expanded, const layout::Boxes& boxes) {
    const std::string outDir = fsx::Dir(out);
    // Asked before the HTML is made, so that a wrong name is refused without that work; keep asks
    // again.
    TRY(checkName(out));
    std::string text = TRY(htmlExport(
        st, expanded, boxes, ids, format, themeOf(options), flag(options, "includeHtmlScaffold", true),
        flag(options, "includeLayerNames", true),
        [&](const json::Value& node) { rebaseAssets(node, docDir, outDir); }));
    return keep(out, std::move(text), "create output dir");
  }
};

}  // namespace

// The HTML formats' names are not extensions, so they need their own test. For the others a count
// of 1 is passed to namesFile to leave just its comparison of extensions.
bool exportExtension(std::string_view path, std::string_view format) {
  if (!isHTML(format)) return namesFile(path, format, 1);
  const std::optional<std::string> ext = extensionOf(path);
  return ext && (*ext == "html" || *ext == "htm");
}

void commitExports(runtimeState& st, std::vector<std::string>& warnings) {
  for (runOutputs::pendingFile& f : st.out.exports) {
    // A failure here or in the write below skips this file alone; the rest of the queue is still
    // tried.
    if (auto made = fsx::MkdirAll(fsx::Dir(f.path), 0755); !made) {
      warnings.push_back(fmt::format("create export dir: {}", made.error().Text()));
      continue;
    }
    // Written whole: a half-written picture never stands under the name asked for.
    if (auto ok = doc::AtomicWrite(f.path, f.data); !ok) {
      warnings.push_back(fmt::format("write {}: {}", f.path, ok.error().Text()));
      continue;
    }
    st.out.files.push_back(f.path);
  }
  // Empties the queue, failed files included, so that a second call writes nothing twice.
  st.out.exports.clear();
}

// Several nodes cannot share one file, so two ids with "out/two.png" make a folder of that name
// holding "a.png" and "b.png".
bool namesFile(std::string_view outputPath, std::string_view format, size_t count) {
  if (count != 1) return false;
  const std::optional<std::string> ext = extensionOf(outputPath);
  return ext && (*ext == format || (format == "jpeg" && *ext == "jpg"));
}

std::string exportPath(std::string_view outputPath, bool named, std::string_view id,
                       std::string_view format) {
  if (named) return std::string(outputPath);
  std::string name(id);
  // An id such as "i1/label" would otherwise name a subfolder; it becomes "i1_label.svg".
  for (char& c : name) {
    if (c == '/') c = '_';
  }
  return fsx::Join({outputPath, fmt::format("{}.{}", name, format)});
}

std::optional<std::string> relativePath(std::string_view base, std::string_view target) {
  if (!base.starts_with('/') || !target.starts_with('/')) return std::nullopt;
  // The cleaned texts are held in locals because the elements split below are views into them.
  const std::string b = fsx::Clean(base);
  const std::string t = fsx::Clean(target);
  const std::vector<std::string_view> from = split(b);
  const std::vector<std::string_view> to = split(t);
  size_t common = 0;
  while (common < from.size() && common < to.size() && from[common] == to[common]) ++common;
  std::string rel;
  // One ".." for each folder of base beyond the shared start. From "/p/a/b" to "/q/x.png" nothing
  // is shared, so three steps up are followed by "q/x.png".
  for (size_t i = common; i < from.size(); ++i) rel += rel.empty() ? ".." : "/..";
  for (size_t i = common; i < to.size(); ++i) {
    if (!rel.empty()) rel += '/';
    rel += to[i];
  }
  // Nothing left on either side means both paths are the same.
  return rel.empty() ? std::string(".") : rel;
}

void rebaseAssets(const json::Value& node, std::string_view docDir, std::string_view outputDir) {
  if (!node.IsObject()) return;
  // Works in place: a changed fill shows in the node handed in, so callers pass a copy and not the
  // document's own node.
  schema::FillTargets(node, [&](json::Value fill) {
    const json::Value* url = fill.Find("url");
    if (url == nullptr || !url->IsString() || !url->AsString().starts_with("./")) return;
    // With docDir "/home/p" and outputDir "/home/p/out/deep", "./assets/a.png" becomes
    // "/home/p/assets/a.png" and then "../../assets/a.png".
    const std::string target = fsx::Join({docDir, std::string_view(url->AsString()).substr(2)});
    if (auto rel = relativePath(outputDir, target)) fill.Set("url", *rel);
  });
  const json::Value* kids = node.Find("children");
  if (kids == nullptr || !kids->IsArray()) return;
  const std::vector<json::Value> children = kids->Items();
  for (const json::Value& child : children) rebaseAssets(child, docDir, outputDir);
}

base::Result<json::Value> exportNodes(runtimeState& st, const std::vector<json::Value>& args) {
  // A pre-run writes nothing, whatever its arguments: the real run writes once.
  if (auto held = holdWhileStreaming(st)) return *held;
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
  // Options of a wrong kind are ignored, not refused.
  if (!job.options.IsObject()) job.options = json::Value();
  for (const json::Value& id : list.Items()) {
    // An id that is not a text becomes an empty one instead of being dropped, so the count that
    // decides between file and folder stays that of the list.
    job.ids.push_back(id.IsString() ? id.AsString() : std::string());
  }
  if (!isRaster(job.format) && !isHTML(job.format) && job.format != "svg") {
    return runtimeState::fail(fmt::format("unknown export format {}", base::Quote(job.format)));
  }
  std::shared_ptr<render::Capturer> renderer;
  if (isRaster(job.format)) {
    if (st.in.engine != nullptr) renderer = st.in.engine->renderer();
    std::string reason;
    if (!renderer) {
      reason = "no renderer configured";
    } else if (!renderer->Available()) {
      base::Status why = renderer->Err();
      // When the renderer is unavailable but reports no error of its own, the general text stands
      // in, so the reason is still filled.
      reason = why ? std::string(render::ErrUnavailable.Text()) : why.error().Text();
    }
    if (!reason.empty()) {
      return runtimeState::fail(
          fmt::format("Export {} needs the renderer ({}); use svg, html-tailwind or html-css",
                      base::Quote(job.format), reason));
    }
  }
  job.docDir = st.in.doc != nullptr ? fsx::Dir(st.in.doc->Path()) : std::string(".");
  const std::string& path = output.AsString();
  // A relative path starts at the document's folder, not at the process's working directory.
  job.out = path.starts_with('/') ? fsx::Clean(path) : fsx::Join({job.docDir, path});

  // Laid out only after the checks above, so calls refused there skip this work.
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
