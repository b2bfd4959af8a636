/*
 * Answers page questions by scanning the root's top-level children afresh on each call, so no page
 * list is cached that could go stale after an edit. ActivePage resolves a wanted id to a usable
 * one and Canvas builds on it; PageBackground and PagePrototype go through pageNode, which has no
 * such fallback. WrapIntoPage is the one method here that changes the tree. ParsePrototype checks
 * a settings value without touching a document.
 */
#include "schema/pages.h"

#include <algorithm>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "base/gofmt.h"
#include "schema/id.h"
#include "schema/node.h"
#include "schema/reactions.h"

namespace vantle::schema {

namespace {

// The page node an id names: the root for "document", else a node of type "page"; null when
// there is no such page.
json::Value pageNode(const Document& doc, std::string_view id) {
  // The reserved id gives the root even when the document has pages.
  if (id == "document") return doc.Root;
  Found f = doc.Find(id);
  if (!f.ok || !IsPage(f.node)) return json::Value();
  return f.node;
}

}  // namespace

std::vector<json::Value> Document::Pages() const {
  std::vector<json::Value> pages;
  const json::Value top = Children();
  for (const json::Value& entry : top.Items()) {
    if (entry.IsObject() && IsPage(entry)) pages.push_back(entry);
  }
  return pages;
}

std::string Document::ActivePage(std::string_view want) const {
  const std::vector<json::Value> pages = Pages();
  if (pages.empty()) return "document";
  for (const json::Value& page : pages) {
    // The string check matters when want is "": a page whose id is missing or a number must not
    // count as a match.
    const json::Value* id = page.Find("id");
    if (id && id->IsString() && id->AsString() == want) return std::string(want);
  }
  return NodeID(pages.front());
}

json::Value Document::Canvas(std::string_view page) const {
  const std::string p = ActivePage(page);
  // "document" comes back when there are no pages, and the root's own list then serves as the
  // canvas.
  if (p == "document") return Children();
  Found f = Find(p);
  return f.ok ? NodeChildren(f.node) : json::Value::Array();
}

json::Value Document::CanvasLayers() const {
  const json::Value top = Children();
  if (Pages().empty()) return top;
  // With pages the result is a new list, so pushing onto it leaves the pages alone, though its
  // entries are still the tree's nodes.
  json::Value layers = json::Value::Array();
  for (const json::Value& entry : top.Items()) {
    if (entry.IsObject() && IsPage(entry)) {
      const json::Value kids = NodeChildren(entry);
      for (const json::Value& layer : kids.Items()) layers.Push(layer);
    } else {
      layers.Push(entry);
    }
  }
  return layers;
}

// Cuts the id at the first "/": "i/x/y" is looked up as "i". Without a slash, find gives npos and
// the whole id is kept.
std::string Document::PageOf(std::string_view id) const {
  // A node inside an instance is on the instance's page.
  const std::string_view node = id.substr(0, id.find('/'));
  const std::vector<json::Value> pages = Pages();
  for (const json::Value& page : pages) {
    if (Contains(page, node)) return NodeID(page);
  }
  // In a document with pages, a node outside all of them, such as a stray top-level frame, gives
  // "" instead.
  if (pages.empty() && Find(node).ok) return "document";
  return "";
}

std::string Document::PageBackground(std::string_view id) const {
  return pageNode(*this, id).Get("background").AsString();
}

json::Value Document::PagePrototype(std::string_view id) const {
  return pageNode(*this, id).Get("prototype");
}

json::Value Document::WrapIntoPage(std::string_view name) {
  const std::vector<json::Value> pages = Pages();
  if (!pages.empty()) return pages.front();
  json::Value page = json::Value::Object({
      {"children", Children()},
      {"id", NewID()},
      {"name", std::string(name)},
      {"type", "page"},
  });
  for (std::string_view key : pageKeys) {
    // A null setting moves too: the page takes the root's settings exactly as they were.
    if (const json::Value* v = Root.Find(key)) {
      // Set comes before Erase because v points at the root's own member.
      page.Set(key, *v);
      Root.Erase(key);
    }
  }
  // The page already holds the old list, so replacing the root's children here moves the layers
  // without copying them.
  SetChildren(Root, json::Value::Array({page}));
  return page;
}

base::Result<std::string> ParsePrototype(const json::Value& v) {
  if (!v.IsObject()) {
    return base::Failf(
        "prototype is an object like {{device: \"auto\"}}, not {}; null removes it", describe(v));
  }
  // Members come sorted, so of several unknown ones the same is named every time.
  for (const json::Member& m : v.Members()) {
    if (m.first != "device") {
      return base::Failf("unknown field {} (prototype has device)", base::Quote(m.first));
    }
  }
  const json::Value* device = v.Find("device");
  // Only a missing device takes the default; an explicit null goes on to the error below.
  if (!device) return std::string(Devices.front());
  if (device->IsString() &&
      std::find(Devices.begin(), Devices.end(), device->AsString()) != Devices.end()) {
    return device->AsString();
  }
  return base::Failf("device is one of {}, not {}", fmt::join(Devices, ", "), describe(*device));
}

}  // namespace vantle::schema
