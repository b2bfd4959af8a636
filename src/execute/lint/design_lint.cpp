#include "execute/lint/design_lint.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <unordered_map>

#include <fmt/format.h>

#include "base/strings.h"
#include "execute/lint/lint_links.h"
#include "execute/paint/box_values.h"
#include "execute/paint/canvas_color.h"
#include "execute/proto/link_guard.h"
#include "layout/expand.h"
#include "layout/layout.h"
#include "schema/node.h"

namespace vantle::execute {

std::pair<rgba, bool> parseRGBA(std::string_view text) {
  const std::string_view trimmed = base::TrimSpace(text);
  if (!trimmed.starts_with('#')) return {rgba{}, false};
  std::string digits(trimmed.substr(1));
  if (digits.size() == 3 || digits.size() == 4) {
    std::string twice;
    for (char c : digits) twice.append(2, c);
    digits = std::move(twice);
  }
  if (digits.size() == 6) digits += "ff";
  if (digits.size() != 8) return {rgba{}, false};
  const bool hex = std::ranges::all_of(digits, [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
  });
  if (!hex) return {rgba{}, false};
  uint32_t v = 0;
  std::from_chars(digits.data(), digits.data() + digits.size(), v, 16);
  auto channel = [&](int shift) { return static_cast<double>((v >> shift) & 0xff) / 255; };
  return {rgba{channel(24), channel(16), channel(8), channel(0)}, true};
}

bool near(double a, double b) { return std::fabs(a - b) < 0.5; }

std::string listOf(const std::vector<std::string>& items, std::string_view sep) {
  std::vector<std::string_view> order;
  std::unordered_map<std::string_view, int> counts;
  for (const std::string& item : items) {
    if (counts[item]++ == 0) order.push_back(item);
  }
  std::string out;
  const size_t shown = std::min<size_t>(order.size(), 3);
  for (size_t i = 0; i < shown; i++) {
    if (i > 0) out += sep;
    out += order[i];
    if (const int n = counts[order[i]]; n > 1) out += fmt::format(" ({}\u00d7)", n);
  }
  if (order.size() > shown) out += fmt::format("{}and {} more", sep, order.size() - shown);
  return out;
}

std::string screenLint::name() const { return layerLabel(screen); }

layout::Box screenLint::boxOf(const json::Value& node) const {
  const json::Value* id = node.Find("id");
  const std::string_view key =
      id != nullptr && id->IsString() ? std::string_view(id->AsString()) : std::string_view();
  auto it = boxes.find(key);
  return it == boxes.end() ? layout::Box{} : it->second;
}

std::vector<json::Value> screenLint::drawn(const json::Value& node) const {
  std::vector<json::Value> out;
  const json::Value* kids = node.Find("children");
  if (kids == nullptr || !kids->IsArray()) return out;
  for (const json::Value& kid : kids->Items()) {
    if (!kid.IsObject()) continue;
    const layout::Box b = boxOf(kid);
    if (b.W > 0 && b.H > 0) out.push_back(kid);
  }
  return out;
}

void screenLint::walk(
    const std::function<void(const json::Value& child, const json::Value& parent)>& visitor)
    const {
  std::function<void(const json::Value&)> into = [&](const json::Value& node) {
    for (const json::Value& kid : drawn(node)) {
      visitor(kid, node);
      into(kid);
    }
  };
  into(screen);
}

std::vector<std::string> lintLines(std::vector<lintFinding> findings) {
  std::ranges::stable_sort(findings, {}, &lintFinding::kind);
  std::vector<std::string> lines;
  for (size_t i = 0; i < findings.size(); i++) {
    if (i == lintLimit) {
      const size_t more = findings.size() - lintLimit;
      lines.push_back(fmt::format(
          "{} more design {} not shown; fix these and run again to see them", more,
          more == 1 ? "issue" : "issues"));
      break;
    }
    lines.push_back(std::move(findings[i].text));
  }
  return lines;
}

namespace {

bool isTrue(const json::Value& node, std::string_view key) {
  const json::Value* v = node.Find(key);
  return v != nullptr && v->IsBool() && v->AsBool();
}

bool isScreen(const json::Value& layer) {
  return schema::NodeType(layer) == "frame" && !isTrue(layer, "reusable") &&
         !isTrue(layer, "componentSet") && cornerRadii(layer).empty();
}

void append(std::vector<lintFinding>& out, std::vector<lintFinding> more) {
  for (lintFinding& f : more) out.push_back(std::move(f));
}

// canvasColor of the screens of one tree, for many screens: the page holding each id is found
// in one walk of the pages rather than a search of them per screen, and each page's
// background is looked up once.
class canvasColors {
 public:
  canvasColors(const schema::Document& tree, std::string_view page)
      : tree_(tree), active_(tree.ActivePage(page)) {
    for (const json::Value& p : tree.Pages()) {
      const std::string pageID = schema::NodeID(p);
      file(p, pageID);
    }
  }

  std::string of(std::string_view id) {
    std::string shown = active_;
    // A node inside an instance is on the instance's page. Without pages everything is on
    // the one implicit page, which is also the active one.
    if (id != "document") {
      auto it = holder_.find(id.substr(0, id.find('/')));
      if (it != holder_.end()) shown = it->second;
    }
    auto [at, fresh] = background_.try_emplace(shown);
    if (fresh) {
      std::string bg = tree_.PageBackground(shown);
      at->second = bg.empty() ? std::string(defaultCanvasColor) : std::move(bg);
    }
    return at->second;
  }

 private:
  // Every id at or under node, each kept with the first page met that holds it.
  void file(const json::Value& node, const std::string& pageID) {
    std::vector<json::Value> stack{node};
    while (!stack.empty()) {
      const json::Value n = std::move(stack.back());
      stack.pop_back();
      holder_.try_emplace(schema::NodeID(n), pageID);
      const json::Value* kids = n.Find("children");
      if (kids == nullptr || !kids->IsArray()) continue;
      const std::vector<json::Value>& items = kids->Items();
      for (auto it = items.rbegin(); it != items.rend(); ++it) {
        if (it->IsObject()) stack.push_back(*it);
      }
    }
  }

  const schema::Document& tree_;
  const std::string active_;
  std::unordered_map<std::string, std::string, layout::IDHash, std::equal_to<>> holder_;
  std::unordered_map<std::string, std::string> background_;
};

// The checks of one screen, in the order their findings are appended.
void lintScreen(const lintView& run, const screenLint& s, const screenTable& targets,
                std::vector<lintFinding>& out) {
  append(out, s.overflow());
  append(out, s.collisions());
  append(out, s.emptyImages());
  append(out, brokenLinks(run.tree, run.linkWarned, s.screen, targets));
  append(out, s.unfixed());
  append(out, s.touching());
  append(out, s.contrast());
  append(out, s.wrapped());
  append(out, s.margins());
  append(out, s.smallText());
}

}  // namespace

void lintScreens(const lintView& run, const canvasLayers& layers) {
  std::vector<json::Value> chosen;
  // The chosen screens are laid out and expanded on their own when no node outside their
  // groups' layers can take one of those layers' keys; else the whole tree is.
  bool alone = true;
  for (size_t g = 0; g < layers.changed.size(); g++) {
    const size_t before = chosen.size();
    for (const json::Value& layer : layers.changed[g]) {
      if (isScreen(layer)) chosen.push_back(layer);
    }
    if (chosen.size() > before && !(g < layers.alone.size() && layers.alone[g])) alone = false;
  }
  if (chosen.empty() || run.expired()) return;

  const layout::Boxes boxes =
      alone ? layout::LayerBoxesWith(run.tree, chosen, run.measurer) : run.layout();
  const json::Value expanded =
      alone ? layout::ExpandLayers(run.tree, chosen) : layout::Expand(run.tree);
  // An after-delay chain may lead on to screens that were not chosen; laid out alone, those
  // are expanded when a chain reaches them.
  expandedLayers tops = alone ? expandedLayers(expanded, run.tree) : expandedLayers(expanded);
  const screenTable targets = screens(run.tree);

  canvasColors colors(run.tree, run.page);
  std::vector<lintFinding> findings;
  for (const json::Value& screen : chosen) {
    if (run.expired()) return;
    const std::string id = schema::NodeID(screen);
    auto at = boxes.find(id);
    if (at == boxes.end() || at->second.W <= 0) continue;
    const layout::Box box = at->second;
    append(findings, edgeToEdgeCards(screen, box, boxes));
    const json::Value* copy = tops.find(id);
    // A hidden screen has no box and never gets here; a "$" id may expand under another.
    if (copy == nullptr) continue;
    const auto [canvas, canvasOk] = parseRGBA(colors.of(id));
    const screenLint s{*copy, box, boxes, canvas, canvasOk};
    lintScreen(run, s, targets, findings);
  }
  if (run.expired()) return;
  append(findings, afterDelayLoops(chosen, tops, targets));
  for (std::string& line : lintLines(std::move(findings))) run.warn(std::move(line));
}

}  // namespace vantle::execute
