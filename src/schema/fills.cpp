/*
 * Finds fill objects in a node and changes them in place through their live handles. FillTargets
 * collects from the node and its overrides by way of VisitFills, and RewriteFillURLs adds the
 * descent through children. DropFillURL walks by itself, because removing a fill needs the member
 * or list that holds it, which a callback never sees.
 */
#include "schema/fills.h"

#include <vector>

namespace vantle::schema {

namespace {

bool hasURL(const json::Value& fill, std::string_view url) {
  // A missing url, or one that is not a string, matches nothing, not even an empty url.
  const json::Value* u = fill.Find("url");
  return u && u->IsString() && u->AsString() == url;
}

}  // namespace

void VisitFills(const json::Value& v, const FillFunc& fn) {
  if (v.IsObject()) {
    fn(v);
  } else if (v.IsArray()) {
    const std::vector<json::Value> entries = v.Items();  // fn may change the list
    for (const json::Value& e : entries) VisitFills(e, fn);
  }
}

void FillTargets(const json::Value& node, const FillFunc& fn) {
  VisitFills(node.Get("fill"), fn);
  VisitFills(node.Get("fills"), fn);
  const json::Value descendants = node.Get("descendants");
  for (const json::Member& m : descendants.Members()) {
    const json::Value& override = m.second;
    if (!override.IsObject()) continue;
    // The recursion also takes in overrides nested inside this override.
    FillTargets(override, fn);
    const json::Value kids = override.Get("children");
    for (const json::Value& kid : kids.Items()) {
      if (kid.IsObject()) FillTargets(kid, fn);
    }
  }
}

void RewriteFillURLs(const json::Value& node, std::string_view from, std::string_view to) {
  const json::Value target(to);
  FillTargets(node, [&](json::Value fill) {
    if (hasURL(fill, from)) fill.Set("url", target);
  });
  const json::Value kids = node.Get("children");
  for (const json::Value& kid : kids.Items()) {
    if (kid.IsObject()) RewriteFillURLs(kid, from, to);
  }
}

void DropFillURL(json::Value node, std::string_view url) {
  for (std::string_view key : {"fill", "fills"}) {
    const json::Value v = node.Get(key);
    if (v.IsObject()) {
      if (hasURL(v, url)) node.Erase(key);
    } else if (v.IsArray()) {
      std::vector<json::Value> kept;
      for (const json::Value& e : v.Items()) {
        // Only direct entries are tested: a nested list is not an object, so it is kept whole.
        if (!(e.IsObject() && hasURL(e, url))) kept.push_back(e);
      }
      // This also removes a list that was empty from the start.
      if (kept.empty()) {
        node.Erase(key);
      } else {
        // A new list replaces the old one, even when nothing matched, so a handle to the former
        // list keeps its entries.
        node.Set(key, json::Value::Array(std::move(kept)));
      }
    }
  }
  const json::Value descendants = node.Get("descendants");
  for (const json::Member& m : descendants.Members()) {
    if (m.second.IsObject()) DropFillURL(m.second, url);
  }
}

bool IsPendingURL(std::string_view url) { return url.starts_with(PendingURLPrefix); }

}  // namespace vantle::schema
