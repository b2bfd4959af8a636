#include "doc/change_index.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <unordered_set>
#include <utility>

#include "schema/reactions.h"

namespace vantle::doc {

namespace {

// A signature absorbs its value as a stream of 64-bit words, each folded into the sum with a
// 128-bit multiply. Every word but a number's bits carries a tag in its low byte, and numbers
// are folded with a multiplier of their own, so the stream reads back one way only: different
// values give different streams. Texts of up to seven bytes fit in one word with their tag.
enum : uint64_t {
  kNull = 0x01,
  kFalse = 0x02,
  kTrue = 0x03,
  kArray = 0x05,  // the item count above the tag, then the items
  kOpen = 0x06,   // then name and value of each member in byte order of the names
  kClose = 0x07,
  kShortText = 0x10,  // plus the length (0..7); the bytes above the tag
  kLongText = 0x18,   // the length above the tag, then the bytes eight at a time
};

constexpr uint64_t kSeed = 0x243F6A8885A308D3ull;
constexpr uint64_t kWordMul = 0x9E3779B97F4A7C15ull;
constexpr uint64_t kNumberMul = 0xD6E8FEB86659FD93ull;

// The 128-bit product folded to 64 bits: every input bit reaches every output bit.
inline uint64_t fold(uint64_t a, uint64_t b) {
  const unsigned __int128 p = static_cast<unsigned __int128>(a) * b;
  return static_cast<uint64_t>(p) ^ static_cast<uint64_t>(p >> 64);
}

inline uint64_t load64(const char* p) {
  uint64_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

inline uint64_t load32(const char* p) {
  uint32_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// The n < 8 bytes at p as one number, read without touching memory past them (the two reads
// of 4..7 bytes overlap on the same bytes, so or-ing them loses nothing).
inline uint64_t loadShort(const char* p, size_t n) {
  if (n >= 4) return load32(p) | load32(p + n - 4) << (8 * (n - 4));
  if (n == 0) return 0;
  const uint64_t first = static_cast<uint8_t>(p[0]);
  const uint64_t middle = static_cast<uint8_t>(p[n / 2]);
  const uint64_t last = static_cast<uint8_t>(p[n - 1]);
  return first | middle << (8 * (n / 2)) | last << (8 * (n - 1));
}

// The members of a node the index reads, picked up while the node is hashed.
struct NodeFields {
  const json::Value* id = nullptr;
  const json::Value* type = nullptr;
  const json::Value* reusable = nullptr;
  const json::Value* ref = nullptr;
  const json::Value* reactions = nullptr;
  const json::Value* children = nullptr;
};

// Notes member name/value in fields when the index reads it; true for "children".
bool pick(const std::string& name, const json::Value& value, NodeFields* fields) {
  switch (name.size()) {
    case 2:
      if (fields && name == "id") fields->id = &value;
      return false;
    case 3:
      if (fields && name == "ref") fields->ref = &value;
      return false;
    case 4:
      if (fields && name == "type") fields->type = &value;
      return false;
    case 8:
      if (name == "children") {
        if (fields) fields->children = &value;
        return true;
      }
      if (fields && name == "reusable") fields->reusable = &value;
      return false;
    case 9:
      if (fields && name == "reactions") fields->reactions = &value;
      return false;
    default:
      return false;
  }
}

inline uint64_t word(uint64_t sum, uint64_t w) { return fold(sum ^ w, kWordMul); }

inline uint64_t text(uint64_t sum, const std::string& s) {
  const char* p = s.data();
  const size_t n = s.size();
  if (n < 8) {
    // With room for 7 bytes and the terminator, one 8-byte read stays inside the string's
    // buffer (the library's strings always have it: their inline buffer holds 15); the bytes
    // past the end are masked off.
    const uint64_t bytes =
        s.capacity() >= 7 ? load64(p) & ((uint64_t{1} << (8 * n)) - 1) : loadShort(p, n);
    return word(sum, (kShortText + n) | bytes << 8);
  }
  sum = word(sum, kLongText | n << 8);
  size_t i = 0;
  for (; i + 8 <= n; i += 8) sum = word(sum, load64(p + i));
  // The last partial word ends at the last byte; the length says how much of it is new.
  if (i < n) sum = word(sum, load64(p + n - 8));
  return sum;
}

// Hashes values; the sum is passed along rather than kept in the object, so that it stays in a
// register through the walk.
class Hasher {
 public:
  // Scalars are hashed in place, containers by a call: most values are scalars.
  uint64_t value(uint64_t sum, const json::Value& v) {
    switch (v.type()) {
      case json::Type::Null:
        return word(sum, kNull);
      case json::Type::Bool:
        return word(sum, v.AsBool() ? kTrue : kFalse);
      case json::Type::Number:
        return fold(sum ^ std::bit_cast<uint64_t>(v.AsNumber()), kNumberMul);
      case json::Type::String:
        return text(sum, v.AsString());
      case json::Type::Array:
      case json::Type::Object:
        break;
    }
    return container(sum, v);
  }
  // A node object's own members, "children" left out; fields, when given, receives the
  // members the index reads.
  uint64_t node(uint64_t sum, const json::Value& v, NodeFields* fields);

 private:
  uint64_t container(uint64_t sum, const json::Value& v);
  // Calls each for v's members in byte order of their names.
  template <class Each>
  void members(const json::Value& v, const Each& each);

  std::vector<const json::Member*> sorted_;  // members of record-kind objects being sorted
};

template <class Each>
void Hasher::members(const json::Value& v, const Each& each) {
  const std::vector<json::Member>& ms = v.Members();
  if (!v.IsRecord()) {
    // Generic objects keep their members in byte order already.
    for (const json::Member& m : ms) each(m);
    return;
  }
  const size_t base = sorted_.size();
  for (const json::Member& m : ms) sorted_.push_back(&m);
  std::sort(sorted_.begin() + static_cast<std::ptrdiff_t>(base), sorted_.end(),
            [](const json::Member* a, const json::Member* b) { return a->first < b->first; });
  // Nested records push above base, so this level's entries stay put; read them by index.
  for (size_t i = base; i < base + ms.size(); ++i) each(*sorted_[i]);
  sorted_.resize(base);
}

uint64_t Hasher::container(uint64_t sum, const json::Value& v) {
  if (v.IsArray()) {
    const std::vector<json::Value>& items = v.Items();
    sum = word(sum, kArray | items.size() << 8);
    for (const json::Value& e : items) sum = value(sum, e);
    return sum;
  }
  sum = word(sum, kOpen);
  members(v, [&](const json::Member& m) { sum = value(text(sum, m.first), m.second); });
  return word(sum, kClose);
}

uint64_t Hasher::node(uint64_t sum, const json::Value& v, NodeFields* fields) {
  sum = word(sum, kOpen);
  members(v, [&](const json::Member& m) {
    if (!pick(m.first, m.second, fields)) sum = value(text(sum, m.first), m.second);
  });
  return word(sum, kClose);
}

const std::string kNone;

// A node with an id as the walk finds it. Its strings stay in the tree until the index is built.
struct Found {
  const std::string* id;
  const std::string* kind;
  const json::Value* ref;
  const json::Value* reactions;
  uint64_t sig;
  int index;
  int parent;  // the holder's place in the walk's list, -1 for the root or a holder without id
  bool reusable;
  const nodeInfo* entry = nullptr;  // the index's entry for this id, once made
};

// Hashes every node in pre-order through the children lists, as Document::Visit walks them,
// reading its id, type and the rest in the same pass over its members. The index is built
// afterwards from the list, so that its map is sized once instead of growing as it fills.
class Walker {
 public:
  void walk(const json::Value& list, int parent) {
    const std::vector<json::Value>& entries = list.Items();
    for (size_t i = 0; i < entries.size(); ++i) {
      const json::Value& node = entries[i];
      if (!node.IsObject()) continue;
      NodeFields f;
      const uint64_t sig = h_.node(kSeed, node, &f);
      const json::Value* kids = f.children && f.children->IsArray() ? f.children : nullptr;
      const std::string& id = f.id ? f.id->AsString() : kNone;
      if (id.empty()) {
        if (kids) walk(*kids, -1);
        continue;
      }
      const std::string& kind = f.type ? f.type->AsString() : kNone;
      found.push_back(Found{&id, &kind, f.ref, f.reactions, sig, static_cast<int>(i), parent,
                            f.reusable && f.reusable->AsBool()});
      if (kids) walk(*kids, static_cast<int>(found.size()) - 1);
    }
  }

  std::vector<Found> found;

 private:
  Hasher h_;
};

void fillEntry(nodeInfo& info, const Found& n, const std::string& parentID) {
  const std::string& kind = *n.kind;
  info.sig = n.sig;
  info.kind = kind;
  info.index = n.index;
  info.reusable = n.reusable;
  if (n.ref && kind == "ref") info.target = n.ref->AsString();
  info.parent = parentID;
}

// Adds the nodes in walk order. Each node reads its holder's entry as it stands when the node
// is added: with a repeated id, that is the latest node holding the id, and the latest wins.
void build(docIndex& idx, std::vector<Found>& found) {
  idx.nodes.reserve(found.size());
  idx.order.reserve(found.size());
  // The walk has since moved through much of the tree: start loading the texts a few nodes
  // ahead.
  constexpr size_t kAhead = 8;
  for (size_t i = 0; i < found.size(); ++i) {
    if (i + kAhead < found.size()) {
      __builtin_prefetch(found[i + kAhead].id);
      __builtin_prefetch(found[i + kAhead].kind);
    }
    Found& n = found[i];
    const Found* holder = n.parent >= 0 ? &found[static_cast<size_t>(n.parent)] : nullptr;
    const std::string& parentID = holder ? *holder->id : kNone;
    const nodeInfo* parent = holder ? holder->entry : nullptr;
    const std::string& kind = *n.kind;
    const std::string& id = *n.id;

    auto [it, fresh] = idx.nodes.try_emplace(id);
    // A repeated id is built aside: its holder may be the very entry it replaces.
    nodeInfo aside;
    nodeInfo& info = fresh ? it->second : aside;
    fillEntry(info, n, parentID);

    if (parentID.empty()) {
      if (kind != "page") {
        info.top = id;
        idx.canvas.push_back(id);
      }
    } else if (parent) {
      if (parent->top.empty() && parent->parent.empty()) {
        info.top = id;
        idx.canvas.push_back(id);
        idx.pages[parentID].push_back(id);
      } else {
        info.top = parent->top;
      }
    }

    if (!info.target.empty()) idx.refs.push_back(refUse{id, info.target});
    if (n.reactions) {
      if (auto parsed = schema::ParseReactions(*n.reactions)) {
        for (const schema::Reaction& r : *parsed) {
          if (r.Opens() && !r.Destination.empty()) idx.links[r.Destination].push_back(id);
        }
      }
    }
    idx.order.push_back(id);
    if (!fresh) it->second = std::move(aside);
    // Map entries stay put as the map grows, so the node's children may point at this one.
    n.entry = &it->second;
  }
}

}  // namespace

json::Value Change::ToJSON() const { return json::Value::Record({{"id", ID}, {"kind", Kind}}); }

uint64_t ownSig(const json::Value& node) {
  Hasher h;
  return node.IsObject() ? h.node(kSeed, node, nullptr) : h.value(kSeed, node);
}

bool sameMap(const json::Value& a, const json::Value& b) { return a.SameAs(b); }

std::shared_ptr<const docIndex> indexDoc(const schema::Document& tree) {
  auto idx = std::make_shared<docIndex>();
  idx->root = tree.Root;
  idx->rootSig = ownSig(tree.Root);
  if (const json::Value* kids = tree.Root.Find("children"); kids && kids->IsArray()) {
    Walker w;
    w.walk(*kids, -1);
    build(*idx, w.found);
  }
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
