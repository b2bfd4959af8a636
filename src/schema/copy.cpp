#include "schema/copy.h"

#include <utility>
#include <vector>

#include "json/parse.h"
#include "json/write.h"

namespace vantle::schema {

namespace {

base::Result<json::Value> copyValue(const json::Value& v);

// A record comes back as the generic object its JSON text reads as, numbers and nested records
// included.
base::Result<json::Value> throughJSON(const json::Value& v) {
  auto text = json::Write(v);
  if (!text) return base::Fail(base::Wrap("serialize document", text.error()));
  auto back = json::Parse(*text);
  if (!back) return base::Fail(base::Wrap("deserialize document", back.error()));
  return std::move(*back);
}

base::Result<json::Value> copyArray(const json::Value& list) {
  list.PrefetchChildren();
  std::vector<json::Value> items;
  items.reserve(list.Size());
  for (const json::Value& e : list.Items()) items.push_back(TRY(copyValue(e)));
  return json::Value::Array(std::move(items));
}

base::Result<json::Value> copyValue(const json::Value& v) {
  switch (v.type()) {
    case json::Type::Object:
      return v.IsRecord() ? throughJSON(v) : CopyMap(v);
    case json::Type::Array:
      return copyArray(v);
    default:
      return v;  // null, booleans, numbers (always doubles) and immutable strings
  }
}

}  // namespace

base::Result<json::Value> CopyMap(const json::Value& m) {
  m.PrefetchChildren();
  std::vector<json::Member> members;
  members.reserve(m.Size());
  for (const json::Member& e : m.Members()) members.emplace_back(e.first, TRY(copyValue(e.second)));
  // Sorted already unless m is a record; Object sorts what is not.
  return json::Value::Object(std::move(members));
}

json::Value deepCopyNode(const json::Value& node) {
  return node.IsObject() ? node.Clone() : json::Value::Object();
}

json::Value deepCopyValue(const json::Value& v) { return v.Clone(); }

}  // namespace vantle::schema
