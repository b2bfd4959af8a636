/*
 * Loads SVG markup through pugixml, refuses documents the reader cannot use, and offers small
 * lookups on the resulting nodes. loadMarkup parses into the caller's document, finds the single
 * root and hands it to checkElements, so depth and attributes are settled before a caller walks
 * the tree. Nodes are handles into that document, and the name and attribute lookups return views
 * of its text, so it must outlive both.
 */
#include "svgx/markup.h"

#include "base/gofmt.h"
#include "base/strings.h"

namespace vantle::svgx {

namespace {

bool xmlSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

bool blank(std::string_view s) {
  for (char c : s) {
    if (!xmlSpace(c)) return false;
  }
  return true;
}

std::string_view localOf(std::string_view name) {
  if (size_t colon = name.find(':'); colon != std::string_view::npos) name.remove_prefix(colon + 1);
  return name;
}

// The first attribute that appears twice on n, or "".
std::string_view duplicateAttribute(const pugi::xml_node& n) {
  // Full names are compared, prefix included, so href and xlink:href may stand on one element.
  // Each attribute is checked only against those after it, which meets every pair once.
  for (pugi::xml_attribute a = n.first_attribute(); a; a = a.next_attribute()) {
    for (pugi::xml_attribute b = a.next_attribute(); b; b = b.next_attribute()) {
      if (std::string_view(a.name()) == b.name()) return a.name();
    }
  }
  return "";
}

// Walks every element below root without recursion, checking nesting depth and attributes.
base::Status checkElements(const pugi::xml_node& root) {
  pugi::xml_node n = root;
  int depth = 0;
  while (n) {
    if (n.type() == pugi::node_element) {
      // The root has depth 0, so an element at depth 256 passes and one at 257 is refused.
      if (depth > kMaxDepth) return base::Failf("elements nested more than {} deep", kMaxDepth);
      if (std::string_view dup = duplicateAttribute(n); !dup.empty()) {
        return base::Failf("attribute {} appears twice on <{}>", base::Quote(dup), n.name());
      }
      if (pugi::xml_node child = n.first_child()) {
        n = child;
        ++depth;
        continue;
      }
    }
    // On to the next sibling, climbing while there is none.
    while (n && n != root && !n.next_sibling()) {
      // Each step up undoes one step down, so depth stays the distance from root. Stopping at root
      // keeps the walk out of root's own siblings.
      n = n.parent();
      --depth;
    }
    if (!n || n == root) break;
    n = n.next_sibling();
  }
  return base::Ok();
}

}  // namespace

base::Result<pugi::xml_node> loadMarkup(pugi::xml_document& doc, std::string_view markup) {
  // Fragment mode keeps text and extra elements at the top level, so they can be refused here.
  const unsigned options = pugi::parse_default | pugi::parse_fragment;
  pugi::xml_parse_result parsed = doc.load_buffer(markup.data(), markup.size(), options);
  if (!parsed) return base::Failf("{} at offset {}", parsed.description(), parsed.offset);
  pugi::xml_node root;
  for (pugi::xml_node n = doc.first_child(); n; n = n.next_sibling()) {
    if (n.type() != pugi::node_element) continue;
    if (root) return base::Fail("more than one top-level element");
    root = n;
  }
  // Markup without an element ends here as a null node, even if it holds text, since the text
  // check comes later.
  if (!root) return pugi::xml_node();
  for (pugi::xml_node n = doc.first_child(); n; n = n.next_sibling()) {
    const bool text = n.type() == pugi::node_pcdata || n.type() == pugi::node_cdata;
    // Blank text is let through, but a CDATA section is refused even when blank.
    if (text && (n.type() == pugi::node_cdata || !blank(n.value()))) {
      return base::Fail("text outside the root element");
    }
  }
  TRY(checkElements(root));
  return root;
}

std::string_view localName(const pugi::xml_node& n) { return localOf(n.name()); }

std::string_view attr(const pugi::xml_node& n, std::string_view name) {
  for (pugi::xml_attribute a = n.first_attribute(); a; a = a.next_attribute()) {
    if (localOf(a.name()) == name) return a.value();
  }
  return "";
}

std::string_view prefixedAttr(const pugi::xml_node& n, std::string_view prefix, std::string_view name) {
  for (pugi::xml_attribute a = n.first_attribute(); a; a = a.next_attribute()) {
    std::string_view full = a.name();
    // The exact length leaves room for one colon, so prefix and name cannot overlap: xlink:href
    // needs 5 + 1 + 4 = 10 characters.
    if (full.size() == prefix.size() + 1 + name.size() && full.starts_with(prefix) &&
        full[prefix.size()] == ':' && full.ends_with(name)) {
      return a.value();
    }
  }
  return "";
}

std::string elementText(const pugi::xml_node& n) {
  std::string out;
  for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling()) {
    if (c.type() == pugi::node_element) break;
    if (c.type() == pugi::node_pcdata || c.type() == pugi::node_cdata) out += c.value();
  }
  return out;
}

std::vector<pugi::xml_node> breadthFirst(const pugi::xml_node& root) {
  std::vector<pugi::xml_node> out;
  if (!root) return out;
  out.push_back(root);
  // out doubles as the queue: every element is appended once and its children after it.
  for (size_t i = 0; i < out.size(); ++i) {
    // out is indexed afresh for each element because push_back may move its storage; a reference
    // held across this loop could dangle.
    for (pugi::xml_node c = out[i].first_child(); c; c = c.next_sibling()) {
      if (c.type() == pugi::node_element) out.push_back(c);
    }
  }
  return out;
}

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    // The first non-ASCII byte hands over the whole of s, not the half-lowered out.
    if (static_cast<unsigned char>(c) >= 0x80) return base::ToLower(s);
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

}  // namespace vantle::svgx
