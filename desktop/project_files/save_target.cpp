#include "desktop/project_files/save_target.h"

#include <array>
#include <optional>

#include <fmt/format.h>

#include "base/strings.h"

namespace vantle::desktop::project_files {
namespace {

struct KindExtensions {
  SaveKind kind;
  std::array<std::string_view, 2> extensions;  // "" fills an unused place
};

// Every extension a file of each kind is known by, the one it is saved with first.
constexpr std::array<KindExtensions, 7> kKnown = {{
    {SaveKind::kVantle, {"vnt", "vantle"}},
    {SaveKind::kHtml, {"html", "htm"}},
    {SaveKind::kPng, {"png", ""}},
    {SaveKind::kJpeg, {"jpg", "jpeg"}},
    {SaveKind::kWebp, {"webp", ""}},
    {SaveKind::kPdf, {"pdf", ""}},
    {SaveKind::kSvg, {"svg", ""}},
}};

// The kind an extension (lower case) names, if any.
std::optional<SaveKind> KindOf(std::string_view ext) {
  for (const auto& k : kKnown) {
    for (std::string_view e : k.extensions) {
      if (!e.empty() && e == ext) return k.kind;
    }
  }
  return std::nullopt;
}

}  // namespace

base::Result<SaveTarget> save_target(std::string_view path, SaveKind kind) {
  const size_t slash = path.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const size_t dot = name.rfind('.');
  if (dot != std::string_view::npos && dot > 0) {
    const std::optional<SaveKind> named = KindOf(base::AsciiToLower(name.substr(dot + 1)));
    if (named == kind) return SaveTarget{std::string(path), false};
    if (named) {
      return base::Fail(fmt::format("“{}” is the name of another kind of file. Choose a name "
                                    "ending in .{}.",
                                    name, Extension(kind)));
    }
  }
  return SaveTarget{fmt::format("{}.{}", path, Extension(kind)), true};
}

}  // namespace vantle::desktop::project_files
