// The script function Export: writes nodes to files during a run, as pictures through the
// shared renderer, as SVG, or as HTML code, and lists every file written in the run's files.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "execute/runtime.h"
#include "json/value.h"

namespace vantle::execute {

// The most output pixels a raster Export may make (32 × 1024 × 1024). The scale itself is not
// bounded: a small node at a large scale is fine, an oversized picture is refused by the
// renderer before it is drawn.
inline constexpr double exportScriptMaxPixels = 33554432;

// Whether outputPath names the file itself: exactly one node, and the extension of the path's
// last element (lower-cased, without its dot) is the format, or "jpg" for "jpeg".
bool namesFile(std::string_view outputPath, std::string_view format, size_t count);

// The file a node goes to: the output path when it names the file, else the output folder
// joined with the id ("/" replaced by "_"), "." and the format.
std::string exportPath(std::string_view outputPath, bool named, std::string_view id,
                       std::string_view format);

// The path of target relative to base (both absolute), in the manner of a relative link;
// none when either is not absolute.
std::optional<std::string> relativePath(std::string_view base, std::string_view target);

// Rewrites every fill URL beginning with "./" in node and its subtree (a copy about to be
// written into outputDir) so that it still names the same file of the document's folder.
// Other URLs, and those no relative path can be made for, stay.
void rebaseAssets(const json::Value& node, std::string_view docDir, std::string_view outputDir);

// Whether path may receive a file of format: its last element ends in the format's own
// extension (".jpg" or ".jpeg" for "jpeg", ".html" or ".htm" for the HTML formats), in any case.
bool exportExtension(std::string_view path, std::string_view format);

// Export(nodeIds, format, outputPath, options) with the call's arguments (missing ones null).
// Makes the files and keeps them in st.out.exports; nothing is written while the run goes on, so
// a run that fails leaves the disk as it was. Refusals are errors for the script.
base::Result<json::Value> exportNodes(runtimeState& st, const std::vector<json::Value>& args);

// Writes the files of a committed run, in the order made, creating their folders; appends each
// path written to st.out.files and each failure ("create export dir: ...", "write <path>: ...") to
// warnings: the run has committed and stays so.
void commitExports(runtimeState& st, std::vector<std::string>& warnings);

// The API table's group holding Export.
std::vector<apiFunction> exportAPI();

}  // namespace vantle::execute
