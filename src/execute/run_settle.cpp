#include "execute/run_settle.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <fmt/format.h>

#include "base/gofmt.h"
#include "base/strings.h"
#include "execute/lint/design_lint.h"
#include "execute/lint/overlap.h"
#include "execute/run_views.h"
#include "execute/runtime.h"
#include "schema/node.h"
#include "schema/variables.h"

namespace vantle::execute {

namespace {

bool endsWith(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

bool isVariableRef(const json::Value& v) {
  return v.IsString() && v.AsString().size() > 1 && v.AsString()[0] == '$';
}

// A finite decimal number with an optional sign and exponent, and nothing else.
std::optional<double> parseDecimal(std::string_view s) {
  if (!s.empty() && s[0] == '+') s.remove_prefix(1);
  if (s.empty() || s[0] == '+') return std::nullopt;
  double out = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  if (ec != std::errc() || end != s.data() + s.size() || !std::isfinite(out)) return std::nullopt;
  return out;
}

// The value resolved with the document's variables (no theme), when it is a number.
double resolvedSize(const schema::ResolvedVariables& vars, const json::Value& v) {
  json::Value r = vars.Resolve(v);
  return r.IsNumber() ? r.AsNumber() : 0;
}

// The nodes of a tree in pre-order through children lists, the root first, made in one walk so
// that each touched id costs a look-up rather than a search of the tree. Find and a walk of a
// found node meet the nodes in this same order: a node's subtree is the range from its place
// to end[place].
struct preorderIndex {
  std::vector<json::Value> nodes;
  std::vector<size_t> end;
  // Each id's first node in pre-order below the root, as Find gives it.
  std::unordered_map<std::string, size_t> first;
  // The places of the nodes whose "letterSpacing" is text: the only ones a visit can change.
  std::set<size_t> spaced;

  explicit preorderIndex(const json::Value& root) { add(root, false); }

  // The place of the node Find gives for id, or none.
  std::optional<size_t> find(const std::string& id) const {
    if (id == "document") return nodes.empty() ? std::nullopt : std::optional<size_t>(0);
    auto it = first.find(id);
    if (it == first.end()) return std::nullopt;
    return it->second;
  }

 private:
  void add(const json::Value& root, bool keyed) {
    // An explicit stack: a deep tree must not overflow the thread's stack here.
    struct frame {
      json::Value node;
      size_t place;
      std::vector<json::Value> kids;
      size_t next = 0;
    };
    std::vector<frame> stack;
    auto enter = [&](const json::Value& node, bool withID) {
      const size_t place = nodes.size();
      nodes.push_back(node);
      end.push_back(place + 1);
      if (withID) {
        const json::Value* id = node.Find("id");
        if (id != nullptr && id->IsString()) first.emplace(id->AsString(), place);
      }
      const json::Value* spacing = node.Find("letterSpacing");
      if (spacing != nullptr && spacing->IsString()) spaced.insert(spaced.end(), place);
      const json::Value* kids = node.Find("children");
      stack.push_back(frame{node, place, kids != nullptr && kids->IsArray() ? kids->Items()
                                                                             : std::vector<json::Value>{}});
    };
    if (!root.IsObject()) return;
    enter(root, keyed);
    while (!stack.empty()) {
      frame& top = stack.back();
      if (top.next == top.kids.size()) {
        end[top.place] = nodes.size();
        stack.pop_back();
        continue;
      }
      const json::Value kid = top.kids[top.next++];
      if (kid.IsObject()) enter(kid, true);
    }
  }
};

}  // namespace

double roundPx(double n) {
  std::string printed = fmt::format("{:.4f}", n);
  double out = n;
  std::from_chars(printed.data(), printed.data() + printed.size(), out);
  return out;
}

base::Result<json::Value> letterSpacingPx(const json::Value& v, double fontSize) {
  if (!v.IsString() || isVariableRef(v)) return v;
  std::string_view text = base::TrimSpace(v.AsString());
  double scale = 1;
  if (endsWith(text, "em")) {
    text.remove_suffix(2);
    scale = fontSize;
  } else if (endsWith(text, "%")) {
    text.remove_suffix(1);
    scale = fontSize / 100;
  } else if (endsWith(text, "px")) {
    text.remove_suffix(2);
  }
  std::optional<double> n = parseDecimal(base::TrimSpace(text));
  if (!n) {
    return base::Failf(
        "letterSpacing takes px as a number (-0.32) or a string in em, % or px (\"-0.02em\"), "
        "not {}",
        base::Quote(v.AsString()));
  }
  return json::Value(roundPx(*n * scale));
}

double sizeOr16(runtimeState& st, double size, const json::Value& v, std::string_view what) {
  if (size > 0) return size;
  constexpr double fallback = 16;
  if (v.IsString() && (endsWith(v.AsString(), "em") || endsWith(v.AsString(), "%"))) {
    st.warn(fmt::format("{}: letterSpacing {} is taken at the default {}px font size; set fontSize",
                        what, base::Quote(v.AsString()), base::FormatFloatG(fallback)));
  }
  return fallback;
}

base::Status settleLetterSpacing(runtimeState& st) {
  // Making a resolver gives a root without a variables object an empty one; the tree gets that
  // whether or not one is made.
  schema::Document view = st.tree;
  (void)schema::Variables(view);
  const std::vector<std::string> touched = st.out.touched;
  if (touched.empty()) return base::Ok();
  // Made on the first string letterSpacing met: most runs set none.
  std::optional<schema::ResolvedVariables> resolver;
  auto vars = [&]() -> const schema::ResolvedVariables& {
    if (!resolver) resolver.emplace(schema::NewResolver(st.tree));
    return *resolver;
  };
  json::Value styles = st.tree.Root.Get("textStyles");
  // Converting changes no node's id or children, so the index stays true for the whole pass.
  preorderIndex index(st.tree.Root);
  // Visits one node with text letter spacing; true when visiting it again could still do
  // something (add the font-size warning again): converted text is a number from then on.
  auto visit = [&](const json::Value& node) -> base::Result<bool> {
    json::Value spacing = node.Get("letterSpacing");
    if (!spacing.IsString()) return false;
    json::Value fontSize = node.Get("fontSize");
    double size = resolvedSize(vars(), fontSize);
    if (size <= 0 && fontSize.IsNull()) {
      json::Value name = node.Get("textStyle");
      json::Value style =
          styles.IsObject() && name.IsString() ? styles.Get(name.AsString()) : json::Value();
      size = style.IsObject() ? resolvedSize(vars(), style.Get("fontSize")) : 0;
    }
    std::string what =
        fmt::format("{} {}", schema::NodeType(node), base::Quote(schema::NodeName(node)));
    const size_t warned = st.out.warnings.size();
    auto px = letterSpacingPx(spacing, sizeOr16(st, size, spacing, what));
    if (!px) {
      return base::Fail(base::Errorw(px.error(), "{} {}: {}", schema::NodeType(node),
                                     base::Quote(schema::NodeName(node)), px.error().Text()));
    }
    json::Value(node).Set("letterSpacing", *px);
    return px->IsString() && st.out.warnings.size() > warned;
  };
  // Each touched id visits its node and everything below it, an id touched twice twice. Only
  // nodes with text letter spacing can change, so the visit goes through those of the range;
  // one that a visit leaves unable to change anything is dropped, which keeps a run that
  // touches every level of a deep tree from walking it once per level.
  for (const std::string& id : touched) {
    TRY(st.expired());
    const std::optional<size_t> at = index.find(id);
    if (!at) continue;
    auto it = index.spaced.lower_bound(*at);
    while (it != index.spaced.end() && *it < index.end[*at]) {
      base::Result<bool> again = visit(index.nodes[*it]);
      if (!again) return base::Fail(again.error());
      it = *again ? std::next(it) : index.spaced.erase(it);
    }
  }
  return base::Ok();
}

base::Status textStyleLetterSpacing(runtimeState& st, json::Value styles) {
  if (!styles.IsObject()) return base::Ok();
  const schema::ResolvedVariables vars = schema::NewResolver(st.tree);
  for (auto& [name, style] : styles.Members()) {
    if (!style.IsObject() || !style.Has("letterSpacing")) continue;
    json::Value spacing = style.Get("letterSpacing");
    double size = resolvedSize(vars, style.Get("fontSize"));
    std::string what = fmt::format("text style {}", base::Quote(name));
    auto px = letterSpacingPx(spacing, sizeOr16(st, size, spacing, what));
    if (!px) {
      return base::Fail(base::Errorw(px.error(), "SetTextStyles: {}: {}", base::Quote(name),
                                     px.error().Text()));
    }
    style.Set("letterSpacing", *px);
  }
  return base::Ok();
}

namespace {

// settlePlaceholders with the touched top-level layers already worked out.
void settlePlaceholders(runtimeState& st, const groupLayers& changed) {
  st.out.screens.clear();
  for (const std::vector<json::Value>& group : changed) {
    for (const json::Value& layer : group) st.out.screens.push_back(schema::NodeID(layer));
  }
  if (st.out.screens.empty()) return;
  const std::unordered_set<std::string_view> now(st.out.screens.begin(), st.out.screens.end());
  // The earlier screens are looked up in an index made once: an actor may have thousands.
  std::optional<preorderIndex> index;
  for (const std::string& id : st.in.screensBefore) {
    if (now.contains(id)) continue;
    if (!index) index.emplace(st.tree.Root);
    const std::optional<size_t> at = index->find(id);
    if (!at) continue;
    json::Value node = index->nodes[*at];
    json::Value flag = node.Get("placeholder");
    if (flag.IsBool() && flag.AsBool()) node.Erase("placeholder");
  }
}

}  // namespace

void settlePlaceholders(runtimeState& st) {
  settlePlaceholders(st, touchedLayers(st.tree, st.out.touched).changed);
}

namespace {

// The steps after letter spacing and the group refit, which both look at the touched top-level
// layers: the tree is walked for them once. The warning passes never fail a run, but a run
// whose time is up stops in them and fails with the reason.
base::Status settleLayers(runtimeState& st, const canvasLayers& layers) {
  settlePlaceholders(st, layers.changed);
  if (st.in.noLayoutWarnings) return st.expired();
  TRY(st.expired());
  warnOverlaps(st, layers);
  TRY(st.expired());
  lintScreens(st, layers);
  return st.expired();
}

}  // namespace

base::Status settle(runtimeState& st) {
  TRY(settleLetterSpacing(st));
  normalizeGroups(st);
  TRY(st.expired());
  return settleLayers(st, touchedLayers(st.tree, st.out.touched));
}

base::Status settle(runtimeState& st, const canvasLayers& layers,
                    const std::vector<touchedGroup>& groups) {
  TRY(settleLetterSpacing(st));
  // The refit only moves nodes that are already there (their "x" and "y"): the layers found
  // before hold the same, live nodes, and the steps after it see the new places.
  normalizeGroups(st, groups);
  TRY(st.expired());
  return settleLayers(st, layers);
}

}  // namespace vantle::execute
