#include "doc/change_index.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <unordered_set>
#include <utility>

#include "schema/reactions.h"

namespace vantle::doc {

namespace {

constexpr uint64_t kFNVPrime = 1099511628211ull;

std::string StringMember(const json::Value& node, std::string_view key) {
  const json::Value* v = node.Find(key);
  return v && v->IsString() ? v->AsString() : std::string();
}

}  // namespace

json::Value Change::ToJSON() const { return json::Value::Record({{"id", ID}, {"kind", Kind}}); }

void sigHasher::reset() {
  sum_ = 14695981039346656037ull;
  stack_.clear();
}

void sigHasher::byte(uint8_t b) { sum_ = (sum_ ^ b) * kFNVPrime; }

void sigHasher::bytes(std::string_view b) {
  uint64_t s = sum_;
  for (const char c : b) s = (s ^ static_cast<uint8_t>(c)) * kFNVPrime;
  sum_ = s;
}

void sigHasher::value(const json::Value& v, bool skipChildren) {
  switch (v.type()) {
    case json::Type::Null:
      byte('n');
      return;
    case json::Type::Bool:
      byte(v.AsBool() ? 't' : 'f');
      return;
    case json::Type::Number: {
      byte('d');
      const uint64_t bits = std::bit_cast<uint64_t>(v.AsNumber());
      for (int i = 0; i < 8; ++i) byte(static_cast<uint8_t>(bits >> (8 * i)));
      return;
    }
    case json::Type::String:
      byte('s');
      bytes(v.AsString());
      byte(0xFF);
      return;
    case json::Type::Array:
      byte('[');
      for (const json::Value& e : v.Items()) value(e, false);
      byte(']');
      return;
    case json::Type::Object:
      break;
  }
  byte('{');
  auto member = [&](const json::Member& m) {
    if (skipChildren && m.first == "children") return;
    bytes(m.first);
    byte(0xFF);
    value(m.second, false);
  };
  if (!v.IsRecord()) {
    // Generic objects keep their members in byte order already.
    for (const json::Member& m : v.Members()) member(m);
  } else {
    const size_t base = stack_.size();
    for (const json::Member& m : v.Members()) stack_.push_back(&m);
    std::sort(stack_.begin() + static_cast<std::ptrdiff_t>(base), stack_.end(),
              [](const json::Member* a, const json::Member* b) { return a->first < b->first; });
    // Nested records push above base, so this level's entries stay put; read them by index.
    for (size_t i = base; i < base + v.Size(); ++i) member(*stack_[i]);
    stack_.resize(base);
  }
  byte('}');
}

uint64_t ownSig(const json::Value& node) {
  sigHasher h;
  h.value(node, true);
  return h.sum();
}

bool sameMap(const json::Value& a, const json::Value& b) { return a.SameAs(b); }

std::shared_ptr<const docIndex> indexDoc(const schema::Document& tree) {
  auto idx = std::make_shared<docIndex>();
  idx->root = tree.Root;
  idx->rootSig = ownSig(tree.Root);
  idx->nodes.reserve(1024);
  sigHasher h;
  (void)tree.Visit([&](json::Value node, json::Value parent, int index, int) -> base::Status {
    std::string id = StringMember(node, "id");
    if (id.empty()) return base::Ok();
    nodeInfo info;
    h.reset();
    h.value(node, true);
    info.sig = h.sum();
    info.kind = StringMember(node, "type");
    info.index = index;
    info.reusable = node.Get("reusable").AsBool();
    if (info.kind == "ref") info.target = StringMember(node, "ref");
    if (!parent.SameAs(idx->root)) info.parent = StringMember(parent, "id");

    if (info.parent.empty()) {
      if (info.kind != "page") {
        info.top = id;
        idx->canvas.push_back(id);
      }
    } else if (auto it = idx->nodes.find(info.parent); it != idx->nodes.end()) {
      const nodeInfo& p = it->second;
      if (p.top.empty() && p.parent.empty()) {
        info.top = id;
        idx->canvas.push_back(id);
        idx->pages[info.parent].push_back(id);
      } else {
        info.top = p.top;
      }
    }

    if (!info.target.empty()) idx->refs.push_back(refUse{id, info.target});
    if (const json::Value* reactions = node.Find("reactions")) {
      if (auto parsed = schema::ParseReactions(*reactions)) {
        for (const schema::Reaction& r : *parsed) {
          if (r.Opens() && !r.Destination.empty()) idx->links[r.Destination].push_back(id);
        }
      }
    }
    idx->order.push_back(id);
    idx->nodes.insert_or_assign(std::move(id), std::move(info));
    return base::Ok();
  });
  return idx;
}

std::vector<Change> diffIndex(const docIndex& before, const docIndex& after) {
  std::vector<Change> changes;
  auto add = [&](const std::string& id, const char* kind) {
    if (changes.size() < MaxChanges) changes.push_back(Change{id, kind});
  };
  for (const std::string& id : after.order) {
    auto was = before.nodes.find(id);
    if (was == before.nodes.end()) {
      add(id, "added");
    } else if (was->second.sig != after.nodes.at(id).sig) {
      add(id, "updated");
    }
  }
  for (const std::string& id : before.order) {
    if (changes.size() >= MaxChanges) break;
    if (!after.nodes.contains(id)) add(id, "removed");
  }
  return changes;
}

std::vector<Change> orderChanges(std::vector<Change> changes, const std::vector<std::string>& touched,
                                 const docIndex& work) {
  if (touched.empty() || changes.size() < 2) return changes;
  std::unordered_map<std::string_view, size_t> rank;
  for (size_t i = 0; i < touched.size(); ++i) rank.emplace(touched[i], i);
  const size_t n = touched.size();
  auto rankOf = [&](const Change& c) -> size_t {
    if (c.Kind == "removed") return n + 1;
    std::string_view id = c.ID;
    while (!id.empty()) {
      if (auto r = rank.find(id); r != rank.end()) return r->second;
      auto it = work.nodes.find(std::string(id));
      if (it == work.nodes.end()) break;
      id = it->second.parent;
    }
    return n;
  };
  std::vector<std::pair<size_t, Change>> ranked;
  ranked.reserve(changes.size());
  for (Change& c : changes) {
    const size_t r = rankOf(c);
    ranked.emplace_back(r, std::move(c));
  }
  std::stable_sort(ranked.begin(), ranked.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<Change> out;
  out.reserve(ranked.size());
  for (auto& [r, c] : ranked) out.push_back(std::move(c));
  return out;
}

namespace {

struct FrameWork {
  std::unordered_set<std::string> dirty;
  std::unordered_set<std::string> marked;

  void dirtyTop(const std::string& top) {
    if (!top.empty()) dirty.insert(top);
  }
  // Marks id and its ancestors in idx, up to the first one already marked.
  void mark(const docIndex& idx, const std::string& id) {
    marked.insert(id);
    auto it = idx.nodes.find(id);
    while (it != idx.nodes.end() && !it->second.parent.empty()) {
      if (!marked.insert(it->second.parent).second) break;
      it = idx.nodes.find(it->second.parent);
    }
  }
};

const nodeInfo* Entry(const docIndex& idx, const std::string& id) {
  auto it = idx.nodes.find(id);
  return it == idx.nodes.end() ? nullptr : &it->second;
}

// Where frame f can be linked to from: its page ("" at the root) when it is a top-level frame
// or an instance of a frame; "-" when nothing can link to it.
std::string linkable(const docIndex& idx, const std::string& f) {
  const nodeInfo* e = Entry(idx, f);
  if (!e || e->top != f || e->reusable) return "-";
  if (e->kind == "frame") return e->parent;
  if (e->kind == "ref") {
    const nodeInfo* t = Entry(idx, e->target);
    if (t && t->kind == "frame") return e->parent;
  }
  return "-";
}

bool SameNode(const nodeInfo& now, const nodeInfo& was, const std::string& id) {
  // Top-level nodes and pages may move among their siblings without a redraw.
  const bool ignoreIndex = now.top == id || now.top.empty();
  return now.sig == was.sig && now.parent == was.parent && now.top == was.top &&
         now.target == was.target && now.kind == was.kind && now.reusable == was.reusable &&
         (ignoreIndex || now.index == was.index);
}

}  // namespace

Frames changedFrames(const docIndex& before, const docIndex& after) {
  if (before.rootSig != after.rootSig) return Frames{{}, true};
  FrameWork w;

  for (const std::string& id : after.order) {
    const nodeInfo& now = after.nodes.at(id);
    const nodeInfo* was = Entry(before, id);
    if (was && SameNode(now, *was, id)) continue;
    w.dirtyTop(now.top);
    w.mark(after, id);
    if (was) {
      w.dirtyTop(was->top);
      w.mark(before, id);
    }
    if (now.top.empty()) {
      if (auto p = after.pages.find(id); p != after.pages.end()) {
        for (const std::string& top : p->second) w.dirtyTop(top);
      }
    }
  }
  for (const std::string& id : before.order) {
    if (after.nodes.contains(id)) continue;
    w.dirtyTop(before.nodes.at(id).top);
    w.mark(before, id);
  }

  // Instances of a changed component, through any depth of instances of instances.
  for (bool grew = true; grew;) {
    grew = false;
    for (const refUse& r : after.refs) {
      if (!w.marked.contains(r.target) || w.marked.contains(r.id)) continue;
      if (const nodeInfo* e = Entry(after, r.id)) w.dirtyTop(e->top);
      w.mark(after, r.id);
      grew = true;
    }
  }

  // Frames whose prototype links point at a frame that appeared, vanished or moved page.
  auto links = [&](const std::string& f) {
    const std::string a = linkable(before, f);
    const std::string b = linkable(after, f);
    if (a == b) return;
    auto it = after.links.find(f);
    if (it == after.links.end()) return;
    for (const std::string& n : it->second) {
      const nodeInfo* e = Entry(after, n);
      if (!e) continue;
      const nodeInfo* t = Entry(after, e->top);
      const std::string page = t ? t->parent : std::string();
      if (page == a || page == b) w.dirtyTop(e->top);
    }
  };
  for (const std::string& f : before.canvas) links(f);
  for (const std::string& f : after.canvas) links(f);

  Frames out;
  std::unordered_set<std::string> seen;
  for (const auto* canvas : {&after.canvas, &before.canvas}) {
    for (const std::string& id : *canvas) {
      if (w.dirty.contains(id) && seen.insert(id).second) out.frames.push_back(id);
    }
  }
  return out;
}

}  // namespace vantle::doc
