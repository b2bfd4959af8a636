/*
 * Builds a synthetic design tree from a node budget and a seed, and counts the nodes of such a
 * tree. One random generator and one budget are shared by the whole build: pages are filled with
 * top-level frames, containers recurse into children, and each design node takes one from the
 * budget as it is made. Building stops when the budget is empty, so the tree holds exactly the
 * requested number of nodes, pages excluded. Values come from successive random draws, so adding,
 * removing or reordering a draw changes everything generated after it.
 */
#include "design_document.h"

#include <fmt/format.h>

#include <array>
#include <random>
#include <string>

namespace vantle::bench {
namespace {

using json::Value;

constexpr std::array kWords = {"Header", "Card", "Button", "Sidebar", "Avatar", "Title",
                               "Label",  "Menu", "Footer", "Hero",    "Badge",  "Input"};
constexpr std::array kTexts = {
    "Bienvenue, café crème à emporter",
    "Sign in to continue",
    "Größe und Maße — überprüfen",
    "今日のおすすめ",
    "Total: 1 234,50 €",
    "Ready ✓ — 3 new messages",
    "Straße, naïve résumé",
    "Get started for free",
};
constexpr std::array kIcons = {"lucide:arrow-right", "lucide:search", "lucide:user",
                               "lucide:settings",    "lucide:bell",   "lucide:check"};
constexpr std::array kFonts = {"Inter", "Roboto", "Noto Sans JP", "Playfair Display"};

class Generator {
 public:
  Generator(size_t nodes, uint64_t seed) : rng_(seed), remaining_(nodes) {}

  Value Document() {
    Value doc = Value::Object();
    doc.Set("format", "vantle");
    doc.Set("version", "1.1");
    doc.Set("fileToken", Id() + Id());
    doc.Set("variables",
            Value::Object({{"primary", Value::Object({{"type", "color"}, {"value", Color()}})}}));
    doc.Set("themes", Value::Object());
    Value pages = Value::Array();
    // For 10,000 nodes this is 2001, giving at most five pages. The added 1 keeps the share above
    // zero for budgets under five, so each page uses up some of the budget and the loop ends.
    const size_t per_page = remaining_ / 5 + 1;
    for (int p = 0; remaining_ > 0; ++p) {
      Value page = Value::Object();
      page.Set("id", Id());
      page.Set("type", "page");
      page.Set("name", fmt::format("Page {}", p + 1));
      Value children = Value::Array();
      // The budget level at which this page is full, clamped because the subtraction is unsigned.
      // The last container may run past it, which leaves less for the following pages.
      const size_t stop = remaining_ > per_page ? remaining_ - per_page : 0;
      while (remaining_ > stop) children.Push(Container("frame", 0));
      page.Set("children", children);
      pages.Push(page);
    }
    doc.Set("children", pages);
    return doc;
  }

 private:
  // Needs n above zero. The plain remainder avoids the standard distributions, whose results
  // differ between library implementations.
  size_t Pick(size_t n) { return static_cast<size_t>(rng_() % n); }
  double Coord(double max) {
    // Mostly whole pixels, some with fractions, as drawn by hand or computed by layout.
    const double v = static_cast<double>(Pick(static_cast<size_t>(max) * 100)) / 100;
    // One value in three keeps its hundredths: a draw of 14437 gives 144.37, or 144 when cut to
    // whole pixels.
    return Pick(3) == 0 ? v : static_cast<double>(static_cast<int64_t>(v));
  }
  // Uniqueness rests on chance alone: ten letters out of 52 give about 1.4e17 ids.
  std::string Id() {
    std::string id(10, 'a');
    for (char& c : id) {
      const size_t k = Pick(52);
      c = static_cast<char>(k < 26 ? 'a' + k : 'A' + (k - 26));
    }
    return id;
  }
  std::string Color() {
    return fmt::format("#{:02x}{:02x}{:02x}", Pick(256), Pick(256), Pick(256));
  }
  Value Fills() {
    Value fills = Value::Array();
    // One list in twelve is a single gradient. The others hold a solid colour, and a quarter of
    // those add a translucent one on top, so a list is never empty.
    if (Pick(12) == 0) {
      Value stops = Value::Array();
      stops.Push(Value::Object({{"color", "#fff"}, {"position", 0}}));
      stops.Push(Value::Object({{"color", Color()}, {"position", 0.5}}));
      stops.Push(Value::Object({{"color", "#000"}, {"position", 1}}));
      fills.Push(Value::Object(
          {{"type", "gradient"}, {"gradientType", "linear"}, {"colors", stops}, {"rotation", 90}}));
    } else {
      fills.Push(Value::Object({{"type", "color"}, {"color", Color()}}));
      if (Pick(4) == 0) {
        fills.Push(Value::Object({{"type", "color"}, {"color", Color()}, {"opacity", 0.35}}));
      }
    }
    return fills;
  }
  Value Base(const char* type) {
    // Callers must check that the budget is above zero first, since the unsigned count would wrap.
    --remaining_;
    Value n = Value::Object();
    n.Set("id", Id());
    n.Set("type", type);
    n.Set("name", fmt::format("{} {}", kWords[Pick(kWords.size())], Pick(100)));
    n.Set("x", Coord(1440));
    n.Set("y", Coord(900));
    // Coord can return 0; adding 1 keeps both sizes at least 1.
    n.Set("width", Coord(400) + 1);
    n.Set("height", Coord(300) + 1);
    return n;
  }
  Value Container(const char* type, int depth) {
    Value n = Base(type);
    n.Set("fill", Fills());
    n.Set("cornerRadius", static_cast<double>(Pick(5) * 4));
    n.Set("layout", Pick(2) == 0 ? "horizontal" : "vertical");
    n.Set("gap", static_cast<double>(Pick(5) * 4));
    n.Set("padding", Value::Array({8, 12.5, 8, 12.5}));
    n.Set("alignItems", Pick(2) == 0 ? "center" : "start");
    n.Set("clipsContent", Pick(2) == 0);
    Value children = Value::Array();
    // Asks for two to seven children, but an exhausted budget cuts the loop short, so the last
    // containers may have fewer or none.
    const size_t count = 2 + Pick(6);
    for (size_t i = 0; i < count && remaining_ > 0; ++i) {
      const size_t kind = Pick(10);
      // Kind 0 is a group, 1 and 2 frames, 3 to 5 texts, 6 and 7 rectangles, 8 and 9 icons. At
      // depth 4 the container kinds fall through to text, which bounds the recursion.
      if (depth < 4 && kind < 3) {
        children.Push(Container(kind == 0 ? "group" : "frame", depth + 1));
      } else if (kind < 6) {
        Value text = Base("text");
        text.Set("content", kTexts[Pick(kTexts.size())]);
        text.Set("fontFamily", kFonts[Pick(kFonts.size())]);
        text.Set("fontSize", static_cast<double>(12 + Pick(20)));
        text.Set("fontWeight", static_cast<double>(100 * (3 + Pick(5))));
        text.Set("lineHeight", 1.4);
        text.Set("fill", Fills());
        children.Push(text);
      } else if (kind < 8) {
        Value rect = Base("rectangle");
        rect.Set("fill", Fills());
        rect.Set("cornerRadius", static_cast<double>(Pick(3) * 6));
        rect.Set("opacity", Pick(3) == 0 ? 0.8 : 1.0);
        children.Push(rect);
      } else {
        Value icon = Base("icon");
        icon.Set("iconName", kIcons[Pick(kIcons.size())]);
        icon.Set("fill", Fills());
        children.Push(icon);
      }
    }
    n.Set("children", children);
    return n;
  }

  std::mt19937_64 rng_;
  size_t remaining_;
};

// Leaves out v itself: a frame holding a text and a group with one icon gives 3.
size_t CountUnder(const Value& v) {
  size_t n = 0;
  const json::Value kids = v.Get("children");
  for (const Value& c : kids.Items()) n += 1 + CountUnder(c);
  return n;
}

}  // namespace

Value MakeDesignDocument(size_t nodes, uint64_t seed) { return Generator(nodes, seed).Document(); }

size_t CountNodes(const Value& doc) {
  size_t n = 0;
  const json::Value pages = doc.Get("children");
  for (const Value& page : pages.Items()) n += CountUnder(page);
  return n;
}

}  // namespace vantle::bench
