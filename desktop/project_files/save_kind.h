// The kinds of file the desktop program saves for the web client. The web client names a kind
// in a command argument ("kind") or in the request header "x-kind"; both are read through the
// one name table below.
#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace vantle::desktop::project_files {

enum class SaveKind { kVantle, kHtml, kPng, kJpeg, kWebp, kPdf, kSvg };

struct SaveKindInfo {
  SaveKind kind;
  // The name the web client uses: lower case, matched exactly.
  std::string_view name;
  // The extension a saved file gets, without the dot.
  std::string_view extension;
  // The name of the kind's filter in a save dialog.
  std::string_view filter_name;
};

// Every kind, in the order in which an error lists the accepted names.
inline constexpr std::array<SaveKindInfo, 7> kSaveKinds = {{
    {SaveKind::kVantle, "vantle", "vnt", "Vantle document"},
    {SaveKind::kHtml, "html", "html", "HTML file"},
    {SaveKind::kPng, "png", "png", "PNG image"},
    {SaveKind::kJpeg, "jpeg", "jpg", "JPEG image"},
    {SaveKind::kWebp, "webp", "webp", "WebP image"},
    {SaveKind::kPdf, "pdf", "pdf", "PDF document"},
    {SaveKind::kSvg, "svg", "svg", "SVG image"},
}};

// The kind with exactly this name; nothing for any other text (no aliases, no folding).
std::optional<SaveKind> SaveKindNamed(std::string_view name);

const SaveKindInfo& Info(SaveKind kind);
inline std::string_view Name(SaveKind kind) { return Info(kind).name; }
inline std::string_view Extension(SaveKind kind) { return Info(kind).extension; }
inline std::string_view FilterName(SaveKind kind) { return Info(kind).filter_name; }

}  // namespace vantle::desktop::project_files
