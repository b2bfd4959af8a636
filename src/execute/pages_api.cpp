#include "execute/pages_api.h"

#include <cctype>
#include <unordered_map>

#include <fmt/format.h>

#include "base/gofmt.h"
#include "doc/document.h"
#include "json/write.h"
#include "schema/node.h"

namespace vantle::execute {
namespace {

constexpr std::string_view kFirstPageName = "Page 1";

bool solidHex(std::string_view s) {
  if (s.size() != 4 && s.size() != 7) return false;
  if (s[0] != '#') return false;
  for (char c : s.substr(1)) {
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

// The "background" and "prototype" members a page record copies from its page (or the root).
void addPageLooks(json::Value& record, const json::Value& from) {
  const json::Value* bg = from.Find("background");
  if (bg != nullptr && bg->IsString() && !bg->AsString().empty()) record.Set("background", *bg);
  const json::Value* proto = from.Find("prototype");
  if (proto != nullptr && !proto->IsNull()) record.Set("prototype", *proto);
}

std::string plural(int n) { return n == 1 ? "" : "s"; }

std::string mapped(const std::map<std::string, std::string, std::less<>>& ids,
                   std::string_view id) {
  auto it = ids.find(id);
  return it == ids.end() ? std::string(id) : it->second;
}

// Pairs the ids of source and its copy, walking both in step.
void mapIDs(const json::Value& source, const json::Value& clone,
            std::map<std::string, std::string, std::less<>>& ids) {
  ids[schema::NodeID(source)] = schema::NodeID(clone);
  const json::Value* a = source.Find("children");
  const json::Value* b = clone.Find("children");
  if (a == nullptr || b == nullptr) return;
  size_t n = std::min(a->Size(), b->Size());
  for (size_t i = 0; i < n; ++i) {
    json::Value x = a->At(i);
    json::Value y = b->At(i);
    if (x.IsObject() && y.IsObject()) mapIDs(x, y, ids);
  }
}

}  // namespace

std::vector<apiFunction> pagesAPI() {
  return {
      apiFunction{"GetPages",
                  [](runtimeState& st, apiCall&) -> base::Result<json::Value> {
                    return getPages(st);
                  }},
      apiFunction{"ShowPage",
                  [](runtimeState& st, apiCall& call) -> base::Result<json::Value> {
                    TRY(showPage(st, call.argStr(0)));
                    return json::Value();
                  },
                  {},
                  touchNone,
                  1},
  };
}

json::Value getPages(const runtimeState& st) {
  const std::string active = st.activePage();
  json::Value list = json::Value::Array();
  for (const json::Value& page : st.tree.Pages()) {
    json::Value record = json::Value::Object();
    record.Set("id", schema::NodeID(page));
    record.Set("name", schema::NodeName(page));
    const json::Value* kids = page.Find("children");
    record.Set("frames", kids != nullptr && kids->IsArray() ? static_cast<double>(kids->Size()) : 0.0);
    record.Set("active", schema::NodeID(page) == active);
    addPageLooks(record, page);
    list.Push(record);
  }
  if (list.Size() == 0) {
    json::Value record = json::Value::Object();
    record.Set("id", "document");
    record.Set("name", kFirstPageName);
    record.Set("frames", static_cast<double>(st.tree.Children().Size()));
    record.Set("active", true);
    addPageLooks(record, st.tree.Root);
    list.Push(record);
  }
  return list;
}

base::Status showPage(runtimeState& st, std::string_view pageID) {
  if (pageID != "document") {
    schema::Found f = st.tree.Find(pageID);
    if (pageID.empty() || !f.ok || !schema::IsPage(f.node)) {
      return runtimeState::fail(fmt::format("ShowPage: {} is not a page", base::Quote(pageID)));
    }
  }
  st.out.shown = std::string(pageID);
  return base::Ok();
}

base::Result<json::Value> container(runtimeState& st, std::string_view parentPath,
                                    const json::Value& child) {
  const bool isPage = child.IsObject() && schema::NodeType(child) == "page";
  std::string path(parentPath);
  if (parentPath == "document") {
    if (isPage) {
      if (st.tree.Pages().empty()) {
        if (st.tree.Children().Size() > 0) st.tree.WrapIntoPage(kFirstPageName);
        st.tree.Root.Erase("background");
        st.tree.Root.Erase("prototype");
      }
    } else {
      path = st.activePage();
    }
  }
  auto found = st.nodeFor(path);
  if (!found) return runtimeState::fail(found.error().Text());
  if (!found->node.IsObject()) {
    return runtimeState::fail(fmt::format("cannot place a layer into {}", base::Quote(path)));
  }
  if (isPage && parentPath != "document") {
    return runtimeState::fail(
        "a page goes only right under the document: use Insert(document, {type: \"page\"})");
  }
  return found->node;
}

base::Status inheritPageBackground(runtimeState& st, json::Value page) {
  if (const json::Value* given = page.Find("background")) return checkPageBackground(*given);
  std::string bg = st.tree.PageBackground(st.activePage());
  if (!bg.empty()) page.Set("background", bg);
  return base::Ok();
}

base::Status checkPageBackground(const json::Value& v) {
  if (v.IsNull()) return base::Ok();
  if (v.IsString() && solidHex(v.AsString())) return base::Ok();
  return runtimeState::fail(fmt::format(
      "a page background is a solid color like \"#F5F5F5\" (no variables, gradients or images), "
      "not {}",
      inJSON(v)));
}

base::Status updateRoot(runtimeState& st, const json::Value& data) {
  for (const auto& [key, value] : data.Members()) {
    if (key != "background" && key != "prototype") {
      return runtimeState::fail(
          "cannot update the document root; use SetVariables for variables and themes, "
          "Update(document, {background}) for the canvas color, Update(document, {prototype}) "
          "for how it is presented");
    }
  }
  if (!st.tree.Pages().empty()) {
    std::string_view what = data.Has("prototype") ? "prototype" : "background";
    return runtimeState::fail(fmt::format(
        "the document has pages; set the {} on a page: Update(pageId, {{{}}})", what, what));
  }
  if (const json::Value* bg = data.Find("background")) TRY(checkPageBackground(*bg));
  for (const auto& [key, value] : data.Members()) {
    if (value.IsNull()) {
      st.tree.Root.Erase(key);
    } else {
      st.tree.Root.Set(key, value);
    }
  }
  return base::Ok();
}

base::Status checkPageDelete(const runtimeState& st, const json::Value& page) {
  if (st.tree.Pages().size() == 1) return runtimeState::fail("cannot delete the only page");
  const std::string pageID = schema::NodeID(page);
  std::unordered_map<std::string, int> uses;
  const json::Value topList = st.tree.Children();
  const std::vector<json::Value>& top = topList.Items();
  for (const json::Value& other : top) {
    if (!other.IsObject() || schema::NodeID(other) == pageID) continue;
    namedComponents(other, [&](const std::string& id) { ++uses[id]; });
  }
  std::vector<std::string> lines;
  visitTree(page, [&](const json::Value& node) {
    if (node.SameAs(page)) return;
    auto it = uses.find(schema::NodeID(node));
    if (it == uses.end() || it->second <= 0) return;
    lines.push_back(fmt::format("{} is used by {} instance{}", displayName(node), it->second,
                                plural(it->second)));
  });
  if (!lines.empty()) {
    return runtimeState::fail(
        fmt::format("{} on other pages; move or detach them first", fmt::join(lines, ", ")));
  }
  return base::Ok();
}

void remapCopiedPage(const json::Value& source, json::Value clone) {
  std::map<std::string, std::string, std::less<>> ids;
  mapIDs(source, clone, ids);
  visitTree(clone, [&](const json::Value& node) { remapIDs(node, ids); });
}

void remapIDs(json::Value node, const std::map<std::string, std::string, std::less<>>& ids) {
  auto remapText = [&](std::string_view key) {
    json::Value* v = node.Find(key);
    if (v != nullptr && v->IsString() && ids.contains(v->AsString())) {
      *v = json::Value(mapped(ids, v->AsString()));
    }
  };
  remapText("ref");
  if (json::Value* desc = node.Find("descendants"); desc != nullptr && desc->IsObject() && desc->Size() > 0) {
    json::Value rebuilt = json::Value::Object();
    for (const auto& [key, value] : desc->Members()) {
      std::string newKey;
      size_t start = 0;
      while (true) {
        size_t slash = key.find('/', start);
        std::string_view seg = std::string_view(key).substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        newKey += mapped(ids, seg);
        if (slash == std::string::npos) break;
        newKey += '/';
        start = slash + 1;
      }
      if (value.IsObject()) visitTree(value, [&](const json::Value& n) { remapIDs(n, ids); });
      rebuilt.Set(newKey, value);
    }
    node.Set("descendants", rebuilt);
  }
  remapText("source");
  remapText("target");
  if (json::Value* reactions = node.Find("reactions"); reactions != nullptr && reactions->IsArray()) {
    for (json::Value& r : reactions->Items()) {
      if (!r.IsObject()) continue;
      json::Value* dest = r.Find("destination");
      if (dest != nullptr && dest->IsString() && ids.contains(dest->AsString())) {
        *dest = json::Value(mapped(ids, dest->AsString()));
      }
    }
  }
  if (json::Value* props = node.Find("properties"); props != nullptr && props->IsObject()) {
    for (auto& [name, value] : props->Members()) {
      if (value.IsObject() && schema::NodeType(value) == "instance") {
        json::Value* def = value.Find("default");
        if (def != nullptr && def->IsString() && ids.contains(def->AsString())) {
          *def = json::Value(mapped(ids, def->AsString()));
        }
      } else if (value.IsString() && ids.contains(value.AsString())) {
        value = json::Value(mapped(ids, value.AsString()));
      }
    }
  }
}

void notifyShown(const runtimeState& st, doc::Document* d) {
  if (st.out.shown.empty() || d == nullptr) return;
  json::Value data = json::Value::Object();
  data.Set("id", st.out.shown);
  std::string actor = st.actor();
  if (!actor.empty()) data.Set("actor", actor);
  d->Notify(doc::Event{"page", data});
}

base::Status pageGuard(const std::vector<std::string>& before, const schema::Document& work) {
  return pageGuard(before, work.PageProblems());
}

base::Status pageGuard(const std::vector<std::string>& before,
                       const std::vector<std::string>& after) {
  for (const std::string& problem : after) {
    if (std::ranges::find(before, problem) == before.end()) return base::Fail(problem);
  }
  return base::Ok();
}

void namedComponents(const json::Value& node, const std::function<void(const std::string&)>& fn) {
  visitTree(node, [&](const json::Value& n) {
    const json::Value* ref = n.Find("ref");
    if (ref != nullptr && ref->IsString() && !ref->AsString().empty()) fn(ref->AsString());
    if (const json::Value* props = n.Find("properties"); props != nullptr && props->IsObject()) {
      for (const auto& [name, value] : props->Members()) {
        if (value.IsObject() && schema::NodeType(value) == "instance") {
          const json::Value* def = value.Find("default");
          if (def != nullptr && def->IsString() && !def->AsString().empty()) fn(def->AsString());
        } else if (value.IsString()) {
          fn(value.AsString());
        }
      }
    }
    if (const json::Value* desc = n.Find("descendants"); desc != nullptr && desc->IsObject()) {
      for (const auto& [key, override] : desc->Members()) {
        if (override.IsObject()) namedComponents(override, fn);
      }
    }
  });
}

std::string inJSON(const json::Value& v) {
  auto text = json::Write(v);
  return text ? *text : std::string();
}

}  // namespace vantle::execute
