#include "doc/spare_copy.h"

#include <bit>
#include <cstdint>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "schema/copy.h"

namespace vantle::doc {

bool sameCopy(const json::Value& a, const json::Value& b) {
  if (a.type() != b.type()) return false;
  switch (a.type()) {
    case json::Type::Null:
      return true;
    case json::Type::Bool:
      return a.AsBool() == b.AsBool();
    case json::Type::Number:
      return std::bit_cast<uint64_t>(a.AsNumber()) == std::bit_cast<uint64_t>(b.AsNumber());
    case json::Type::String:
      return a.AsString() == b.AsString();
    case json::Type::Array: {
      const std::vector<json::Value>& x = a.Items();
      const std::vector<json::Value>& y = b.Items();
      if (x.size() != y.size()) return false;
      for (size_t i = 0; i < x.size(); ++i) {
        if (!sameCopy(x[i], y[i])) return false;
      }
      return true;
    }
    case json::Type::Object: {
      // A record copies into a generic object: only generic ones can stand in for copies.
      if (a.IsRecord() || b.IsRecord()) return false;
      const std::vector<json::Member>& x = a.Members();
      const std::vector<json::Member>& y = b.Members();
      if (x.size() != y.size()) return false;
      b.PrefetchChildren();
      for (size_t i = 0; i < x.size(); ++i) {
        if (x[i].first != y[i].first || !sameCopy(x[i].second, y[i].second)) return false;
      }
      return true;
    }
  }
  return false;
}

namespace {

// A fresh copy of any value, as a tree copy makes it (records through their JSON text).
base::Result<json::Value> copyOf(const json::Value& v) {
  if (v.IsObject() && !v.IsRecord()) return schema::CopyMap(v);
  if (!v.IsObject() && !v.IsArray()) return v;
  json::Value box = TRY(schema::CopyMap(json::Value::Object({{"v", v}})));
  return box.Get("v");
}

const json::Value* childList(const json::Value& node) {
  const json::Value* kids = node.Find("children");
  return kids && kids->IsArray() ? kids : nullptr;
}

// The objects of a superseded children list by id.
std::unordered_map<std::string_view, const json::Value*> byID(const json::Value* list) {
  std::unordered_map<std::string_view, const json::Value*> out;
  if (list == nullptr) return out;
  out.reserve(list->Size());
  for (const json::Value& item : list->Items()) {
    const json::Value* id = item.IsObject() ? item.Find("id") : nullptr;
    if (id != nullptr && id->IsString()) out.emplace(id->AsString(), &item);
  }
  return out;
}

const json::Value* match(const std::unordered_map<std::string_view, const json::Value*>& old,
                         const json::Value& item) {
  const json::Value* id = item.IsObject() ? item.Find("id") : nullptr;
  if (id == nullptr || !id->IsString()) return nullptr;
  auto it = old.find(id->AsString());
  return it == old.end() ? nullptr : it->second;
}

// A copy of container (a generic object) with its children list made by `kids` and every other
// member copied.
template <class Kids>
base::Result<json::Value> rebuild(const json::Value& container, Kids&& kids) {
  std::vector<json::Member> members;
  members.reserve(container.Size());
  for (const json::Member& m : container.Members()) {
    if (m.first == "children" && m.second.IsArray()) {
      members.emplace_back(m.first, TRY(kids(m.second)));
    } else {
      members.emplace_back(m.first, TRY(copyOf(m.second)));
    }
  }
  return json::Value::Object(std::move(members));
}

// Whether item is an untouched piece copied from that very entry, and so equal to it.
bool copiedUntouched(const UntouchedPieces* untouched, const json::Value& item,
                     const json::Value& was) {
  if (untouched == nullptr) return false;
  const json::Value* origin = untouched->OriginOf(item);
  return origin != nullptr && origin->SameAs(was);
}

// A copy of a children list whose entries equal to the superseded list's (by id) are taken over.
// An untouched entry copied from that very entry equals it without a comparison.
base::Result<json::Value> layers(const json::Value& list, const json::Value* oldList, int levels,
                                 const UntouchedPieces* untouched) {
  const auto old = byID(oldList);
  std::vector<json::Value> items;
  items.reserve(list.Size());
  for (const json::Value& item : list.Items()) {
    const json::Value* was = match(old, item);
    if (levels > 1 && item.IsObject() && !item.IsRecord() && childList(item) != nullptr) {
      const json::Value* oldKids =
          was != nullptr && was->IsObject() && !was->IsRecord() ? childList(*was) : nullptr;
      items.push_back(TRY(rebuild(item, [&](const json::Value& kids) {
        return layers(kids, oldKids, levels - 1, untouched);
      })));
    } else if (was != nullptr && (copiedUntouched(untouched, item, *was) || sameCopy(*was, item))) {
      items.push_back(*was);
    } else {
      items.push_back(TRY(copyOf(item)));
    }
  }
  return json::Value::Array(std::move(items));
}

}  // namespace

base::Result<schema::Document> copyReusing(const schema::Document& tree,
                                           const schema::Document& superseded,
                                           const UntouchedPieces* untouched) {
  const json::Value& root = tree.Root;
  const json::Value& oldRoot = superseded.Root;
  if (!root.IsObject() || root.IsRecord() || !oldRoot.IsObject() || oldRoot.IsRecord()) {
    return tree.Clone();
  }
  const json::Value* oldKids = childList(oldRoot);
  json::Value copy = TRY(rebuild(root, [&](const json::Value& kids) { return layers(kids, oldKids, 2, untouched); }));
  return schema::Document(std::move(copy));
}

}  // namespace vantle::doc
