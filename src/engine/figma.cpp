// Figma import: convert the parsed file, store the images its fills use as assets, put their
// addresses into the nodes, place one page's nodes beside what the page already shows (or
// make new pages for several), and insert everything as one structured edit by the user.
#include "engine/figma.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include <fmt/format.h>

#include "engine/engine.h"
#include "engine/project_service.h"
#include "figma/convert.h"
#include "figma/errors.h"

namespace vantle::engine {

namespace {

// Characters of an image's hash that name its asset file.
constexpr size_t kAssetHashChars = 8;

// Rounds to two decimals, halves away from zero: 1.875 becomes 187.5, then 188, then 1.88, and
// -0.875 becomes -0.88.
double round2(double v) { return std::round(v * 100) / 100; }

// A missing member counts as 0, so callers can add and compare positions without asking first
// whether they are set.
double number(const json::Value& node, std::string_view key) {
  const json::Value* v = node.Find(key);
  return v != nullptr ? v->AsNumber() : 0;
}

// Walks the value depth first and returns it rebuilt. The placeholder check comes before the
// descent into the members, because a map whose image is missing is replaced whole and has no
// members left to visit.
json::Value resolved(json::Value v, const std::map<std::string, std::string>& addresses) {
  if (v.IsArray()) {
    for (json::Value& item : v.Items()) item = resolved(std::move(item), addresses);
    return v;
  }
  if (!v.IsObject()) return v;
  if (const json::Value* url = std::as_const(v).Find("url");
      url != nullptr && url->IsString() && url->AsString().starts_with(figmaImagePrefix)) {
    const std::string hash = url->AsString().substr(figmaImagePrefix.size());
    auto it = addresses.find(hash);
    // An empty address marks an image whose storage was refused. It ends like an unknown hash: the
    // colour takes the place of the whole paint map, including members such as its mode.
    if (it == addresses.end() || it->second.empty()) return json::Value(figmaMissingImage);
    v.Set("url", it->second);
  }
  for (auto& member : v.Members()) member.second = resolved(std::move(member.second), addresses);
  return v;
}

json::Value stringList(const std::vector<std::string>& items) {
  json::Value out = json::Value::Array();
  for (const std::string& s : items) out.Push(s);
  return out;
}

}  // namespace

// The ids are an array even when there are none; just the warnings are left out when empty.
json::Value FigmaImport::ToJSON() const {
  json::Value out = json::Value::Record(
      {{"layers", Layers}, {"pages", Pages}, {"ids", stringList(IDs)}});
  if (!Warnings.empty()) out.Set("warnings", stringList(Warnings));
  return out;
}

// The same offset goes to each node, so the group keeps its arrangement. Rounding comes after the
// addition. Entries that are not objects are left alone.
void shift(std::vector<json::Value>& nodes, double dx, double dy) {
  for (json::Value& node : nodes) {
    if (!node.IsObject()) continue;
    const double x = number(node, "x"), y = number(node, "y");
    node.Set("x", round2(x + dx));
    node.Set("y", round2(y + dy));
  }
}

void resolveImages(std::vector<json::Value>& nodes,
                   const std::map<std::string, std::string>& addresses) {
  for (json::Value& node : nodes) node = resolved(std::move(node), addresses);
}

// Finds the offset that puts the left edge of the import figmaGap to the right of the page's
// content and lines up the tops. With content reaching x 500 and starting at y 10, and an import
// starting at (20, 30), the answer is (80 + 500 - 20, 10 - 30) = (560, -20).
std::pair<double, double> ProjectService::importOffset(
    doc::Document& d, std::string_view page, const std::vector<json::Value>& nodes) const {
  // Without nodes the minima below would stay infinite and so would the offset.
  if (nodes.empty()) return {0, 0};
  double minX = std::numeric_limits<double>::infinity(), minY = minX;
  for (const json::Value& node : nodes) {
    minX = std::min(minX, number(node, "x"));
    minY = std::min(minY, number(node, "y"));
  }
  auto tree = d.Tree();
  // A tree that cannot be read is treated like an empty page.
  const json::Value layers = tree ? tree->Canvas(page) : json::Value::Array();
  // Starting at 0 means that content lying wholly left of the origin counts as reaching x 0.
  double right = 0, top = std::numeric_limits<double>::infinity();
  bool any = false;
  for (const json::Value& layer : layers.Items()) {
    if (!layer.IsObject()) continue;
    any = true;
    right = std::max(right, number(layer, "x") + number(layer, "width"));
    top = std::min(top, number(layer, "y"));
  }
  // On an empty page top is still infinite, so the import's top left corner goes to the origin
  // instead.
  if (!any) return {-minX, -minY};
  return {figmaGap + right - minX, top - minY};
}

base::Result<FigmaImport> ProjectService::ImportFigma(const base::Context& ctx, doc::Document& d,
                                                      std::string_view page,
                                                      const figma::File& file) {
  auto converted = figma::Convert(file);
  if (!converted) {
    const base::Error& err = converted.error();
    if (base::Is(err, figma::ErrNotFigma)) {
      return base::Fail(base::Errorw(ErrNotFigma, "{}: {}", ErrNotFigma, err.Text()));
    }
    return base::Fail(err);
  }
  figma::Result& result = *converted;
  FigmaImport out;
  out.Warnings = std::move(result.Warnings);

  // Images first, in hash order; a refused one turns every fill that used it grey.
  std::map<std::string, std::string> addresses;
  // Storage comes before the edit because the nodes need the final addresses. Files stored here
  // stay when the edit fails later.
  for (const auto& [hash, bytes] : result.Images) {
    // Two hashes may share these first characters, so the addresses are kept under the full hash.
    const std::string name = "figma-" + hash.substr(0, std::min(hash.size(), kAssetHashChars));
    auto asset = UploadAsset(d, name, bytes);
    if (asset) {
      addresses[hash] = asset->URL;
    } else {
      out.Warnings.push_back(fmt::format(
          "an image fill could not be stored ({}) and became gray", asset.error().Text()));
      addresses[hash] = "";
    }
  }

  std::vector<EditOp> ops;
  if (result.Pages.size() == 1) {
    std::vector<json::Value>& nodes = result.Pages[0].Nodes;
    resolveImages(nodes, addresses);
    // Measured after the images are resolved but before the nodes are moved into the edit
    // operations, which leaves them emptied.
    const auto [dx, dy] = importOffset(d, page, nodes);
    shift(nodes, dx, dy);
    for (json::Value& node : nodes) {
      ops.push_back(EditOp{.Op = "insert", .Parent = "document", .Node = std::move(node)});
    }
    // Still the right count: the loop moved the elements' contents out, not the elements.
    out.Layers = static_cast<int>(nodes.size());
  } else {
    for (figma::Page& p : result.Pages) {
      resolveImages(p.Nodes, addresses);
      // Counted before the next line moves the whole vector away. Positions stay as converted,
      // since a new page has nothing to avoid.
      out.Layers += static_cast<int>(p.Nodes.size());
      json::Value children = json::Value::Array(std::move(p.Nodes));
      json::Value node = json::Value::Object();
      node.Set("type", "page");
      node.Set("name", p.Name);
      node.Set("children", std::move(children));
      ops.push_back(EditOp{.Op = "insert", .Parent = "document", .Node = std::move(node)});
    }
    out.Pages = static_cast<int>(result.Pages.size());
  }
  // Pages without a single layer count as nothing to import. The check runs before the edit, so
  // the document is untouched.
  if (out.Layers == 0) {
    return base::Fail(
        base::Errorw(ErrNotFigma, "{}: nothing in it could be imported", ErrNotFigma));
  }

  // All inserts go in one call, which makes them one undo step. A failure returns here with the
  // edit's own error.
  EditResult edited = TRY(eng_.editOn(ctx, d, "user", page, ops));
  out.IDs = std::move(edited.IDs);
  for (std::string& w : edited.Warnings) out.Warnings.push_back(std::move(w));
  return out;
}

}  // namespace vantle::engine
