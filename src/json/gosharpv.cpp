#include "json/gosharpv.h"

#include <algorithm>
#include <vector>

#include "base/gofmt.h"

namespace vantle::json {

namespace {

// Go prints an element's static type in front of a nil interface only below the top level,
// where the element type (interface {}) is known from the map or slice.
void appendSharpV(std::string& out, const json::Value& v, bool nested) {
  switch (v.type()) {
    case json::Type::Null:
      out.append(nested ? "interface {}(nil)" : "<nil>");
      return;
    case json::Type::Bool:
      out.append(v.AsBool() ? "true" : "false");
      return;
    case json::Type::Number:
      out.append(base::FormatFloatG(v.AsNumber()));
      return;
    case json::Type::String:
      base::AppendQuote(out, v.AsString());
      return;
    case json::Type::Object: {
      // Go's map printing sorts the keys; records keep insertion order, so sort a view.
      std::vector<const json::Member*> members;
      members.reserve(v.Size());
      for (const json::Member& m : v.Members()) members.push_back(&m);
      std::stable_sort(members.begin(), members.end(),
                       [](const json::Member* a, const json::Member* b) {
                         return a->first < b->first;
                       });
      out.append("map[string]interface {}{");
      for (size_t i = 0; i < members.size(); i++) {
        if (i > 0) out.append(", ");
        base::AppendQuote(out, members[i]->first);
        out.push_back(':');
        appendSharpV(out, members[i]->second, true);
      }
      out.push_back('}');
      return;
    }
    case json::Type::Array: {
      out.append("[]interface {}{");
      const std::vector<json::Value>& items = v.Items();
      for (size_t i = 0; i < items.size(); i++) {
        if (i > 0) out.append(", ");
        appendSharpV(out, items[i], true);
      }
      out.push_back('}');
      return;
    }
  }
}

}  // namespace

std::string GoSharpV(const json::Value& v) {
  std::string out;
  appendSharpV(out, v, false);
  return out;
}

}  // namespace vantle::json
