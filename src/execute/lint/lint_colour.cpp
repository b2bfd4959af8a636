// What a reader sees: image fills with no image, text that does not stand out from what lies
// behind it, and text too small for a phone. Also the colour arithmetic of the checks.
#include <algorithm>
#include <charconv>
#include <cmath>

#include <fmt/format.h>

#include "base/gofmt.h"
#include "base/strings.h"
#include "execute/lint/design_lint.h"
#include "execute/paint/markup.h"
#include "execute/paint/paint.h"
#include "schema/node.h"

namespace vantle::execute {

// Reads colours out of JSON nodes, blends translucent layers into opaque colours and rates them by
// the WCAG contrast formula; three checks of a screen's drawn layers rest on this. Each check
// returns an empty list or a single finding that names the layers concerned. For contrast, the
// walk down the screen keeps the path of ancestors, and textContrast climbs that path to collect
// what lies beneath a text, nearest first, then blends it from the canvas upwards. Colours must go
// through over() before they are rated, since luminance and hex ignore alpha.
rgba over(const rgba& c, const rgba& below) {
  // The lower colour counts as opaque whatever its alpha, so blending has to start from the bottom
  // layer. Half-transparent white over black gives 0.5 in each channel.
  auto mix = [&](double top, double under) { return top * c.a + under * (1 - c.a); };
  return rgba{mix(c.r, below.r), mix(c.g, below.g), mix(c.b, below.b), 1};
}

std::string hex(const rgba& c) {
  // Halves round up, so 127.5 becomes 128 and prints as 80. Channels must lie in 0 to 1: a larger
  // value would print more than two digits.
  auto byte = [](double v) { return static_cast<int>(std::round(v * 255)); };
  return fmt::format("#{:02X}{:02X}{:02X}", byte(c.r), byte(c.g), byte(c.b));
}

// Undoes the sRGB curve of each channel, then weighs the channels by how bright they look. The
// weights add up to 1, so white gives 1 and black 0.
double luminance(const rgba& c) {
  auto linear = [](double v) {
    return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * linear(c.r) + 0.7152 * linear(c.g) + 0.0722 * linear(c.b);
}

double contrastRatio(const rgba& a, const rgba& b) {
  const double la = luminance(a);
  const double lb = luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// A missing, non-numeric or out-of-range opacity counts as fully opaque, while 0 is kept.
double opacityOf(const json::Value& node) {
  const json::Value* v = node.Find("opacity");
  if (v == nullptr || !v->IsNumber()) return 1;
  const double o = v->AsNumber();
  return o >= 0 && o < 1 ? o : 1;
}

// The flag is false for a gradient, an image or a colour that does not parse. Callers must test
// it, because the colour returned with it means nothing.
std::pair<rgba, bool> solidFill(const json::Value& node) {
  const paint p = paintOf(node.Get("fill"));
  if (!p.gradient.IsNull() || !p.image.IsNull()) return {rgba{}, false};
  auto [c, ok] = parseRGBA(p.color);
  if (!ok) return {rgba{}, false};
  // The node's opacity goes into the alpha, so a layer with an opaque colour but opacity 0.5 still
  // lets the layers below it count.
  c.a *= opacityOf(node);
  return {c, true};
}

double fontWeightOf(const json::Value& node) {
  const json::Value* w = node.Find("fontWeight");
  if (w == nullptr) return 400;
  if (w->IsNumber()) return w->AsNumber();
  if (!w->IsString()) return 400;
  const std::string_view s = w->AsString();
  double v = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  // The number must take up the whole string: "600" gives 600, but "600px" falls through to the
  // names and ends at 400.
  if (ec == std::errc() && end == s.data() + s.size() && !s.empty()) return v;
  const std::string lower = base::AsciiToLower(s);
  if (lower == "bold") return 700;
  if (lower == "semibold") return 600;
  return 400;
}

// Each edge may fall short by half a pixel, which absorbs layout rounding: an outer box starting
// at 10.5 still covers an inner one starting at 10, one at 10.6 does not.
bool covers(const layout::Box& outer, const layout::Box& inner) {
  return outer.X <= inner.X + 0.5 && outer.Y <= inner.Y + 0.5 &&
         outer.X + outer.W >= inner.X + inner.W - 0.5 &&
         outer.Y + outer.H >= inner.Y + inner.H - 0.5;
}

namespace {

// The fill layers of a node: its "fill" list, or the single value.
std::vector<json::Value> fillsOf(const json::Value& node) {
  const json::Value fill = node.Get("fill");
  if (fill.IsArray()) return {fill.Items().begin(), fill.Items().end()};
  return {fill};
}

// A url that is missing, not a string or all blanks counts as no image. Other members, such as
// "enabled", are not looked at.
bool emptyImage(const json::Value& fill) {
  if (!fill.IsObject()) return false;
  const json::Value* type = fill.Find("type");
  if (type == nullptr || !type->IsString() || type->AsString() != "image") return false;
  const json::Value* url = fill.Find("url");
  return url == nullptr || !url->IsString() || base::TrimSpace(url->AsString()).empty();
}

// The node's id, without copying it; empty when it has none.
std::string_view idOf(const json::Value& node) {
  const json::Value* id = node.Find("id");
  return id != nullptr && id->IsString() ? std::string_view(id->AsString()) : std::string_view();
}

// The content as a reader sees it: a string as it is, a number printed; nothing else shows.
std::string contentText(const json::Value& text) {
  const json::Value* v = text.Find("content");
  if (v == nullptr) return "";
  if (v->IsString()) return std::string(v->AsString());
  if (v->IsNumber()) return base::PlainNumber(v->AsNumber());
  return "";
}

}  // namespace

std::vector<lintFinding> screenLint::emptyImages() const {
  std::vector<std::string> labels;
  auto look = [&](const json::Value& node) {
    for (const json::Value& fill : fillsOf(node)) {
      if (emptyImage(fill)) {
        labels.push_back(base::Quote(layerLabel(node)));
        // Stops at the first empty fill, so a layer with two of them is listed once.
        return;
      }
    }
  };
  // The walk covers the layers below the screen, so the screen's own fill is looked at here and
  // comes first in the list.
  look(screen);
  walk([&](const json::Value& node, const json::Value&) { look(node); });
  if (labels.empty()) return {};
  return {lintFinding{
      lintEmptyImage,
      fmt::format("in {}, {} {} an image fill with no image; fill it with Generate(\"stock\", "
                  "id, \"1-3 keywords\") (or \"ai\" / \"svg\"), or remove the empty fill",
                  base::Quote(name()), listOf(labels, ", "), labels.size() == 1 ? "has" : "have")}};
}

// Returns the complaint for one text, or an empty string when it passes or cannot be judged. The
// path runs from the screen down to the text's parent, which is why it is climbed from its end.
std::string screenLint::textContrast(const json::Value& text,
                                     const std::vector<json::Value>& path) const {
  if (base::TrimSpace(contentText(text)).empty()) return "";
  const paint p = paintOf(text.Get("fill"));
  if (!p.gradient.IsNull() || !p.image.IsNull()) return "";
  const auto [fg, fgOk] = parseRGBA(p.color);
  if (!fgOk) return "";
  const double o = opacityOf(text);
  const layout::Box tb = boxOf(text);

  // The colours beneath the text, nearest first, collected until an opaque one.
  std::vector<rgba> stack;
  // True while something further down still shows through: nothing collected yet, or the last
  // layer is translucent.
  auto open = [&] { return stack.empty() || stack.back().a < 1; };
  // The id of the branch being climbed: first the text, then each ancestor in turn. It tells which
  // siblings were drawn before that branch.
  std::string_view child = idOf(text);
  for (auto anc = path.rbegin(); anc != path.rend() && open(); ++anc) {
    const json::Value* kids = anc->Find("children");
    if (kids != nullptr && kids->IsArray()) {
      const auto& items = kids->Items();
      // Only siblings before the child lie beneath it; none when it cannot be found.
      size_t at = 0;
      for (size_t i = 0; i < items.size(); i++) {
        if (items[i].IsObject() && idOf(items[i]) == child) {
          at = i;
          break;
        }
      }
      // Goes backwards from the sibling just before the child, so the nearest layer is pushed
      // first. Testing before the decrement keeps the unsigned index from wrapping when there is
      // no such sibling.
      for (size_t i = at; i-- > 0 && open();) {
        const json::Value& sib = items[i];
        if (!sib.IsObject()) continue;
        const auto b = boxes.find(idOf(sib));
        // A sibling that covers just part of the text is passed over, as is one with no known box
        // or no visible fill.
        if (b == boxes.end() || !covers(b->second, tb) || !visibleFill(sib.Get("fill"))) continue;
        const auto [c, ok] = solidFill(sib);
        if (!ok) return "";
        stack.push_back(c);
      }
    }
    // An opaque sibling hides the ancestor's fill, so neither that fill nor the ancestor's opacity
    // is consulted any more.
    if (!open()) break;
    if (visibleFill(anc->Get("fill"))) {
      const auto [c, ok] = solidFill(*anc);
      if (!ok) return "";
      stack.push_back(c);
    }
    // What a translucent layer lets through cannot be judged.
    if (opacityOf(*anc) < 1) return "";
    child = idOf(*anc);
  }
  // A page background that is no hex colour is unknown, not black: judge the text only
  // against an opaque layer of the screen.
  if (!canvasOk && std::ranges::none_of(stack, [](const rgba& c) { return c.a >= 1; })) {
    return "";
  }

  rgba bg = canvas;
  // The stack is nearest first, so it is blended in reverse. Here #FFFFFF80 over black gives
  // #808080.
  for (auto it = stack.rbegin(); it != stack.rend(); ++it) bg = over(*it, bg);
  // The text's opacity and its colour's alpha both let the background through: black at opacity
  // 0.3 on white is judged as #B3B3B3.
  const rgba fgc = over(rgba{fg.r, fg.g, fg.b, o * fg.a}, bg);
  const double ratio = contrastRatio(fgc, bg);
  double size = schema::NumberMember(text, "fontSize");
  if (size <= 0) size = 16;
  // Large text, from 18 px or from 14 px at weight 700, needs 3:1 and other text 4.5:1. So #777777
  // on white, at about 4.478, passes at 18 px and fails at 16 px.
  const double need = size >= 18 || (size >= 14 && fontWeightOf(text) >= 700) ? 3 : 4.5;
  if (ratio >= need) return "";
  // The ratio is cut to one decimal, not rounded: 4.478 would otherwise print as 4.5 and seem to
  // meet the limit it fails.
  return fmt::format("{} {} on {} is {:.1f}:1, needs {:.1f}:1 at {}px",
                     base::Quote(layerLabel(text)), hex(fgc), hex(bg),
                     std::floor(10 * ratio) / 10, need, fnum(size));
}

std::vector<lintFinding> screenLint::contrast() const {
  std::vector<std::string> texts;
  std::vector<json::Value> path;
  // Depth-first with a shared path: each container pushes itself before its children and pops
  // itself after them, so a text is judged with its parent last in the path.
  std::function<void(const json::Value&)> into = [&](const json::Value& n) {
    path.push_back(n);
    for (const json::Value& kid : drawn(n)) {
      if (schema::NodeType(kid) == "text") {
        if (std::string t = textContrast(kid, path); !t.empty()) texts.push_back(std::move(t));
      } else {
        into(kid);
      }
    }
    path.pop_back();
  };
  into(screen);
  if (texts.empty()) return {};
  return {lintFinding{
      lintContrast,
      fmt::format("in {}, text is hard to read against its background: {}; darken the text or "
                  "lighten what is behind it (or the other way around) until it passes",
                  base::Quote(name()), listOf(texts, "; "))}};
}

std::vector<lintFinding> screenLint::smallText() const {
  if (box.W > mobileWidth) return {};
  std::vector<std::string> texts;
  walk([&](const json::Value& node, const json::Value&) {
    if (schema::NodeType(node) != "text") return;
    const double size = schema::NumberMember(node, "fontSize");
    // The test for more than 0 leaves out texts that set no font size. The limit itself passes: 10
    // px is fine, 9.5 px is listed.
    if (size > 0 && size < minMobileText) {
      texts.push_back(fmt::format("{} at {}px", base::Quote(layerLabel(node)), fnum(size)));
    }
  });
  if (texts.empty()) return {};
  return {lintFinding{
      lintSmallText,
      fmt::format("in {}, text is too small to read on a phone: {}; use 10px or more (10\u201311px "
                  "only for tab bar labels, 12px and up elsewhere)",
                  base::Quote(name()), listOf(texts, ", "))}};
}

}  // namespace vantle::execute
