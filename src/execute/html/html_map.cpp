/*
 * Turns an HTML page into a tree of design nodes. mapHTMLPage refuses pages that look too deeply
 * nested, parses the rest with Gumbo and walks the body: walkHTML goes through the children of an
 * element, and mapElement makes a text, an image rectangle, a button or, for other tags, a frame
 * that walkHTML fills in turn. Finished nodes go through appendNode, which gives them an id and a
 * name. The first error ends the whole import.
 */
#include "execute/html/html_map.h"

#include <algorithm>
#include <array>
#include <memory>
#include <vector>

#include <fmt/format.h>

#include "base/strings.h"
#include "execute/html/html_image_url.h"

namespace vantle::execute {
namespace {

// Elements with these names are dropped together with everything inside them.
constexpr std::string_view kSkipped[] = {"head",  "link",   "meta",     "path", "style",
                                         "title", "script", "noscript", "svg"};
constexpr std::string_view kBodyText[] = {"p", "span", "strong", "em", "label", "small"};

template <size_t N>
bool oneOf(std::string_view name, const std::string_view (&list)[N]) {
  return std::find(std::begin(list), std::end(list), name) != std::end(list);
}

// The element's tag name in lower case, also for elements the parser does not know.
std::string tagName(const GumboNode* n) {
  const GumboElement& e = n->v.element;
  if (e.tag != GUMBO_TAG_UNKNOWN) return gumbo_normalized_tagname(e.tag);
  // Works on a copy because Gumbo cuts the piece down from the whole tag text to the name in
  // place. The piece points into the parsed HTML text, which must therefore outlive the tree.
  GumboStringPiece original = e.original_tag;
  gumbo_tag_from_original_text(&original);
  return base::AsciiToLower(std::string_view(original.data, original.length));
}

// Gumbo keeps a template in the same element record, so both kinds can be read through v.element.
bool isElement(const GumboNode* n) {
  return n->type == GUMBO_NODE_ELEMENT || n->type == GUMBO_NODE_TEMPLATE;
}

bool isText(const GumboNode* n) {
  return n->type == GUMBO_NODE_TEXT || n->type == GUMBO_NODE_WHITESPACE ||
         n->type == GUMBO_NODE_CDATA;
}

// The node must be a document or an element, since for other kinds v.element is not the member of
// the union in use.
const GumboVector& childrenOf(const GumboNode* n) {
  return n->type == GUMBO_NODE_DOCUMENT ? n->v.document.children : n->v.element.children;
}

const char* attribute(const GumboNode* n, const char* name) {
  const GumboAttribute* a = gumbo_get_attribute(&n->v.element.attributes, name);
  return a == nullptr ? nullptr : a->value;
}

// The first element called body, depth first in document order.
const GumboNode* findBody(const GumboNode* root) {
  std::vector<const GumboNode*> todo{root};
  while (!todo.empty()) {
    const GumboNode* n = todo.back();
    todo.pop_back();
    if (isElement(n) && tagName(n) == "body") return n;
    if (n->type != GUMBO_NODE_DOCUMENT && !isElement(n)) continue;
    const GumboVector& kids = childrenOf(n);
    // Children go on the stack last to first, so the first one is taken next and document order is
    // kept. The explicit stack keeps deep pages from using up the call stack.
    for (unsigned i = kids.length; i-- > 0;) todo.push_back(static_cast<const GumboNode*>(kids.data[i]));
  }
  return nullptr;
}

// A quick upper estimate of how deeply the page nests its elements, read from the tags alone:
// HTML5 tree building takes time that grows with the square of the nesting, so a hostile page
// is refused before it is parsed. End tags close back to their element; the elements that
// close their own kind implicitly (list items, paragraphs, cells, ...) do so here too.
int nestingEstimate(std::string_view html) {
  static constexpr std::string_view kVoid[] = {"area", "base",  "br",   "col",   "embed",
                                               "hr",   "img",   "input", "link", "meta",
                                               "source", "track", "wbr", "param", "keygen"};
  static constexpr std::string_view kSelfClosing[] = {"p",  "li", "dt",     "dd",    "option",
                                                      "tr", "td", "th",     "a",     "tbody",
                                                      "thead", "tfoot", "optgroup", "rt", "rp"};
  std::vector<std::string> open;
  int deepest = 0;
  size_t i = 0;
  while ((i = html.find('<', i)) != std::string_view::npos) {
    ++i;
    const bool end = i < html.size() && html[i] == '/';
    if (end) ++i;
    size_t j = i;
    while (j < html.size() && (std::isalnum(static_cast<unsigned char>(html[j])) || html[j] == '-')) ++j;
    // A "<" without a letter after it, as in "a < b" or at the start of a comment, is no tag.
    if (j == i || !std::isalpha(static_cast<unsigned char>(html[i]))) continue;
    std::string name = base::AsciiToLower(html.substr(i, j - i));
    i = j;
    if (end) {
      auto it = std::find(open.rbegin(), open.rend(), name);
      // Cuts the list from the matching element to its end: with div, ul and li open, "</ul>"
      // leaves only div. An end tag that matches nothing is ignored.
      if (it != open.rend()) open.erase(std::next(it).base(), open.end());
      continue;
    }
    // These elements have no content and no end tag, so they would stay open for ever if counted.
    if (oneOf(name, kVoid)) continue;
    if (oneOf(name, kSelfClosing)) {
      // In "<li>a<li>b" the second item first closes the one before it, so the depth stays 1
      // instead of reaching 2.
      auto it = std::find(open.rbegin(), open.rend(), name);
      if (it != open.rend()) open.erase(std::next(it).base(), open.end());
    }
    open.push_back(std::move(name));
    deepest = std::max(deepest, static_cast<int>(open.size()));
  }
  return deepest;
}

// Text of every text node below n, script and style elements left out.
void collectText(const GumboNode* n, std::string& out) {
  std::vector<const GumboNode*> todo{n};
  while (!todo.empty()) {
    const GumboNode* cur = todo.back();
    todo.pop_back();
    if (isText(cur)) {
      out += cur->v.text.text;
      continue;
    }
    if (!isElement(cur)) continue;
    // The starting element is entered whatever its name; only script and style elements below it
    // are passed over.
    if (cur != n) {
      const std::string name = tagName(cur);
      if (name == "script" || name == "style") continue;
    }
    const GumboVector& kids = cur->v.element.children;
    for (unsigned i = kids.length; i-- > 0;) todo.push_back(static_cast<const GumboNode*>(kids.data[i]));
  }
}

json::Value textNode(std::string content, double fontSize, std::string_view fill) {
  return json::Value::Object({{"type", "text"},
                              {"content", std::move(content)},
                              {"fontSize", fontSize},
                              {"fill", fill}});
}

json::Value imageRect(const htmlMapping& m, const GumboNode* n) {
  json::Value rect = json::Value::Object({{"type", "rectangle"},
                                          {"fill", "#e5e7eb"},
                                          {"width", 480},
                                          {"height", 270},
                                          {"cornerRadius", 8}});
  const char* src = attribute(n, "src");
  // Without a usable address the rectangle keeps its plain fill, so the image still takes up its
  // place in the design.
  if (src == nullptr || *src == '\0') return rect;
  if (std::optional<std::string> url = importedImageURL(src, m.pageURL)) {
    rect.Set("fill", json::Value::Object({{"type", "image"}, {"url", *url}, {"mode", "cover"}}));
  }
  return rect;
}

json::Value buttonFrame() {
  return json::Value::Object({{"type", "frame"},
                              {"layout", "horizontal"},
                              {"alignItems", "center"},
                              {"justifyContent", "center"},
                              {"fill", "#2563eb"},
                              {"cornerRadius", 8},
                              {"padding", 12},
                              {"width", "hug"},
                              {"height", "hug"}});
}

// Looks for a part of the value, so "inline-flex" counts as flex and "column-reverse" as column.
bool contains(const styleDecls& d, std::string_view property, std::string_view part) {
  auto it = d.find(property);
  return it != d.end() && it->second.find(part) != std::string::npos;
}

// Tests the tag names in turn and treats a name that matches none as a container. Text elements
// and buttons are flattened with textContent, so markup inside them is lost and their children are
// not walked; only containers lead back into walkHTML.
base::Status mapElement(const htmlMapping& m, json::Value& parent, const GumboNode* n, int depth) {
  const std::string name = tagName(n);
  if (oneOf(name, kSkipped)) return base::Ok();
  const styleDecls decls = parseStyleAttr(n);

  if (name == "a") {
    std::string content = textContent(n);
    // A link without text, such as one around an image, leaves nothing behind.
    if (content.empty()) return base::Ok();
    json::Value node = textNode(std::move(content), 16, "#2563eb");
    node.Set("underline", true);
    if (const char* href = attribute(n, "href")) node.Set("href", href);
    applyInlineStyles(node, decls);
    appendNode(m, parent, std::move(node));
    return base::Ok();
  }
  // The name "h1" gives index 0 and "h6" index 5; the digit test keeps "hr" out.
  if (name.size() == 2 && name[0] == 'h' && name[1] >= '1' && name[1] <= '6') {
    std::string content = textContent(n);
    if (content.empty()) return base::Ok();
    json::Value node = textNode(std::move(content), headingSizes[name[1] - '1'], "#111111");
    node.Set("fontWeight", "700");
    applyInlineStyles(node, decls);
    appendNode(m, parent, std::move(node));
    return base::Ok();
  }
  if (oneOf(name, kBodyText)) {
    std::string content = textContent(n);
    if (content.empty()) return base::Ok();
    json::Value node = textNode(std::move(content), 16, "#333333");
    applyInlineStyles(node, decls);
    if (decls.contains("width")) node.Set("textGrowth", "fixed-width");
    appendNode(m, parent, std::move(node));
    return base::Ok();
  }
  if (name == "img") {
    json::Value node = imageRect(m, n);
    applyInlineStyles(node, decls);
    appendNode(m, parent, std::move(node));
    return base::Ok();
  }
  if (name == "button") {
    std::string label = textContent(n);
    json::Value node = buttonFrame();
    applyInlineStyles(node, decls);
    // A button without text still gives its frame. The label is appended first, so it draws its id
    // before the button does.
    if (!label.empty()) appendNode(m, node, textNode(std::move(label), 15, "#ffffff"));
    appendNode(m, parent, std::move(node));
    return base::Ok();
  }

  // Only containers count towards the limit, and it also bounds the recursion between this
  // function and walkHTML. Texts, images and buttons have returned above, so they may still stand
  // inside the deepest frame allowed.
  if (depth + 1 > maxHTMLNesting) {
    return base::Failf("parse html: elements nested deeper than {} levels", maxHTMLNesting);
  }
  json::Value frame = json::Value::Object(
      {{"type", "frame"}, {"layout", "vertical"}, {"gap", 8}, {"width", "fill"}, {"height", "hug"}});
  if (contains(decls, "display", "flex")) {
    // Flex without a column direction runs in a row, as in CSS.
    frame.Set("layout", contains(decls, "flex-direction", "column") ? "vertical" : "horizontal");
    if (auto gap = decls.find("gap"); gap != decls.end()) {
      // A gap that cannot be read as pixels leaves the default of 8.
      if (auto px = parsePx(gap->second)) frame.Set("gap", *px);
    }
  }
  applyInlineStyles(frame, decls);
  // Set after the inline styles, so this value decides the fill whatever they did to it.
  if (auto bg = decls.find("background-color"); bg != decls.end()) frame.Set("fill", bg->second);
  // The frame is filled before it is moved into the parent, so a failure below adds no half-built
  // frame.
  TRY(walkHTML(m, frame, n, depth + 1));
  const json::Value* kids = frame.Find("children");
  const json::Value* height = frame.Find("height");
  // With no children there is nothing for "hug" to measure, so that height is removed; a height
  // that the styles have changed to something else stays.
  if ((kids == nullptr || kids->Size() == 0) && height != nullptr && height->IsString() &&
      height->AsString() == "hug") {
    frame.Erase("height");
  }
  appendNode(m, parent, std::move(frame));
  return base::Ok();
}

// The tree has to be freed with the same options it was parsed with, as they hold the memory
// functions.
struct gumboFree {
  void operator()(GumboOutput* out) const { gumbo_destroy_output(&kGumboDefaultOptions, out); }
};

}  // namespace

styleDecls parseStyleAttr(const GumboNode* element) {
  const char* style = attribute(element, "style");
  return style == nullptr ? styleDecls{} : parseStyleText(style);
}

std::string textContent(const GumboNode* element) {
  std::string raw;
  collectText(element, raw);
  std::string out;
  // Joins the words with single blanks, so line breaks and indents of the source do not show. The
  // text pieces are run together before that: "a<b>b</b>" gives "ab", not "a b".
  for (std::string_view word : base::Fields(raw)) {
    if (!out.empty()) out += ' ';
    out += word;
  }
  return out;
}

void appendNode(const htmlMapping& m, json::Value& parent, json::Value node) {
  node.Set("id", m.newID());
  const json::Value* name = node.Find("name");
  // A missing, empty or non-string name is replaced by the text content, or by the type for nodes
  // without any.
  if (name == nullptr || !name->IsString() || name->AsString().empty()) {
    const json::Value* content = node.Find("content");
    if (content != nullptr && content->IsString() && !content->AsString().empty()) {
      node.Set("name", *content);
    } else {
      node.Set("name", node.Get("type"));
    }
  }
  json::Value* kids = parent.Find("children");
  if (kids == nullptr || !kids->IsArray()) {
    parent.Set("children", json::Value::Array());
    // Looked up again because the earlier pointer was null or led to the value just replaced.
    kids = parent.Find("children");
  }
  kids->Push(std::move(node));
}

// Children that are neither text nor elements, such as comments, are passed over. The depth is 0
// for the body and grows by one with each frame.
base::Status walkHTML(const htmlMapping& m, json::Value& parent, const GumboNode* n, int depth) {
  const GumboVector& kids = childrenOf(n);
  for (unsigned i = 0; i < kids.length; ++i) {
    const GumboNode* child = static_cast<const GumboNode*>(kids.data[i]);
    if (isText(child)) {
      std::string_view text = base::TrimSpace(child->v.text.text);
      // Loose text directly in the body is not imported; inside a container it becomes a node of
      // its own. Only its ends are trimmed, unlike the output of textContent.
      if (text.empty() || depth == 0) continue;
      json::Value node = textNode(std::string(text), 16, "#333333");
      node.Set("width", "fill");
      appendNode(m, parent, std::move(node));
    } else if (isElement(child)) {
      TRY(mapElement(m, parent, child, depth));
    }
  }
  return base::Ok();
}

base::Result<json::Value> mapHTMLPage(std::string_view html, const htmlMapping& m) {
  // The estimate runs ahead of the parser; the walk checks the true nesting afterwards.
  if (nestingEstimate(html) > 4 * maxHTMLNesting) {
    // The bound is four times that of the walk, which leaves room for a rough estimate and for
    // nested text elements, which the walk does not count.
    return std::unexpected(
        base::Errorf("parse html: elements nested deeper than {} levels", maxHTMLNesting));
  }
  // The nodes used below belong to this tree and go away with it; the JSON result does not point
  // into them.
  std::unique_ptr<GumboOutput, gumboFree> out(
      gumbo_parse_with_options(&kGumboDefaultOptions, html.data(), html.size()));
  if (!out || out->document == nullptr) {
    return std::unexpected(base::Error("parse html: the parser gave no document"));
  }
  const GumboNode* body = findBody(out->document);
  if (body == nullptr) return std::unexpected(base::Error("html has no body"));

  // The root does not pass through appendNode, so its id and name are set here, and it draws its
  // id before any of its content.
  json::Value frame = json::Value::Object({{"type", "frame"},
                                           {"id", m.newID()},
                                           {"name", "Imported Page"},
                                           {"layout", "vertical"},
                                           {"gap", 8},
                                           {"width", 1280},
                                           {"height", "hug"},
                                           {"padding", 24},
                                           {"clip", true},
                                           {"children", json::Value::Array()}});
  // Starting at depth 0 is what marks the children as belonging to the body itself.
  TRY(walkHTML(m, frame, body, 0));
  return frame;
}

}  // namespace vantle::execute
