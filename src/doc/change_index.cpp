#include "doc/change_index.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <unordered_set>
#include <utility>

#include "doc/serial.h"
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

// Where a walked node's holder is when it is not in the same walk.
constexpr int kNoHolder = -1;  // the root, or a holder without id
constexpr int kOuter = -2;     // the page holding the layer the walk is of

// What a node's place makes of it besides its entry.
enum : uint8_t {
  kCanvas = 1,     // a top-level node: its entry's top is itself
  kPageChild = 2,  // one of its page's top-level nodes
};

}  // namespace

// A node with an id as the walk found it. Walks keep their own copies: a walk outlives the tree
// it was made of when a later tree shares it.
struct walkedNode {
  std::string id;
  std::vector<std::string> opens;  // the frames its prototype links open
  uint64_t hash = 0;               // nodeTable::hashID(id)
  int parent = kNoHolder;  // the holder's place in the same walk, or kNoHolder or kOuter
  uint8_t flags = 0;       // kCanvas and kPageChild, as the walk placed it
};

struct walkedNodes {
  std::vector<walkedNode> nodes;  // pre-order, as Document::Visit goes
  // Their entries, each placed under its holder's entry in the same walk. A layer's own node is
  // placed under its page as a page's child, with no parent id (the index holding the walk
  // knows the page).
  std::vector<nodeInfo> infos;
};

namespace {

// Places info under the holder with id holderID and entry holder (none: "" and null): its
// parent and top. Returns its kCanvas and kPageChild flags.
uint8_t place(nodeInfo& info, const std::string& id, const std::string& holderID,
              const nodeInfo* holder) {
  info.parent = holderID;
  info.top.clear();
  if (holderID.empty()) {
    if (info.kind == "page") return 0;
    info.top = id;
    return kCanvas;
  }
  if (holder == nullptr) return 0;
  if (holder->top.empty() && holder->parent.empty()) {
    info.top = id;
    return kCanvas | kPageChild;
  }
  info.top = holder->top;
  return 0;
}

// Hashes nodes in pre-order through the children lists, reading each node's id, type and the
// rest in the same pass over its members.
class Walker {
 public:
  // Records node (at place index among its holder's children) in out, without what is under
  // it; false for a node without id. kids receives its children list, if it has one.
  bool record(const json::Value& node, int index, int parent, walkedNodes& out,
              const json::Value** kids) {
    NodeFields f;
    const uint64_t sig = h_.node(kSeed, node, &f);
    *kids = f.children && f.children->IsArray() ? f.children : nullptr;
    const std::string& id = f.id ? f.id->AsString() : kNone;
    if (id.empty()) return false;
    walkedNode& n = out.nodes.emplace_back();
    nodeInfo& info = out.infos.emplace_back();
    n.id = id;
    n.hash = nodeTable::hashID(id);
    n.parent = parent;
    info.sig = sig;
    info.kind = f.type ? f.type->AsString() : kNone;
    info.index = index;
    info.reusable = f.reusable && f.reusable->AsBool();
    if (f.ref && info.kind == "ref") info.target = f.ref->AsString();
    if (f.reactions) {
      if (auto parsed = schema::ParseReactions(*f.reactions)) {
        for (const schema::Reaction& r : *parsed) {
          if (r.Opens() && !r.Destination.empty()) n.opens.push_back(r.Destination);
        }
      }
    }
    if (parent == kOuter) {
      info.top = id;
      n.flags = kCanvas | kPageChild;
    } else if (parent >= 0) {
      const auto at = static_cast<size_t>(parent);
      n.flags = place(info, id, out.nodes[at].id, &out.infos[at]);
    } else {
      n.flags = place(info, id, kNone, nullptr);
    }
    return true;
  }

  // Node and everything under it.
  void visit(const json::Value& node, int index, int parent, walkedNodes& out) {
    const json::Value* kids = nullptr;
    const bool has = record(node, index, parent, out, &kids);
    if (kids) list(*kids, has ? static_cast<int>(out.nodes.size()) - 1 : kNoHolder, out);
  }

  void list(const json::Value& l, int parent, walkedNodes& out) {
    const std::vector<json::Value>& entries = l.Items();
    for (size_t i = 0; i < entries.size(); ++i) {
      if (entries[i].IsObject()) visit(entries[i], static_cast<int>(i), parent, out);
    }
  }

 private:
  Hasher h_;
};

// Walks the root's children into idx's stretches: the layers of each page (a root child of type
// "page" with an id) one stretch each, the rest in stretches between them. A layer the working
// copy left untouched takes the walk earlier made of the layer it was copied from.
class StretchWalker {
 public:
  StretchWalker(docIndex& idx, const docIndex* earlier, const UntouchedPieces* untouched)
      : idx_(idx), earlier_(earlier), untouched_(untouched) {}

  void root(const json::Value& list) {
    const std::vector<json::Value>& entries = list.Items();
    for (size_t i = 0; i < entries.size(); ++i) {
      if (!entries[i].IsObject()) continue;
      walkedNodes& out = outer();
      const json::Value* kids = nullptr;
      const bool has = w_.record(entries[i], static_cast<int>(i), kNoHolder, out, &kids);
      if (!kids) continue;
      const int here = static_cast<int>(out.nodes.size()) - 1;
      if (!has || out.infos.back().kind != "page") {
        w_.list(*kids, has ? here : kNoHolder, out);
        continue;
      }
      // The page ends its stretch, whose walk then stays as it is: its id can be pointed at.
      const std::string* page = &out.nodes.back().id;
      closeOuter();
      const std::vector<json::Value>& layers = kids->Items();
      for (size_t j = 0; j < layers.size(); ++j) {
        if (layers[j].IsObject()) layer(layers[j], page, static_cast<int>(j));
      }
    }
    closeOuter();
  }

  size_t total() const { return total_; }

 private:
  walkedNodes& outer() {
    if (!outer_) outer_ = std::make_shared<walkedNodes>();
    return *outer_;
  }

  void closeOuter() {
    if (!outer_) return;
    total_ += outer_->nodes.size();
    idx_.stretches.emplace_back().walk = std::move(outer_);
    outer_ = nullptr;
  }

  void layer(const json::Value& node, const std::string* page, int place) {
    std::shared_ptr<const walkedNodes> walk = reused(node);
    if (!walk) {
      auto fresh = std::make_shared<walkedNodes>();
      w_.visit(node, place, kOuter, *fresh);
      walk = std::move(fresh);
    }
    total_ += walk->nodes.size();
    idx_.layerAt.emplace(node.Identity(), idx_.stretches.size());
    docIndex::stretch& st = idx_.stretches.emplace_back();
    if (!walk->nodes.empty() && walk->nodes.front().parent == kOuter) {
      st.head = walk->infos.front();
      st.head.parent = *page;
      st.head.index = place;
    }
    st.walk = std::move(walk);
    st.layer = node;
    st.page = page;
    st.place = place;
  }

  std::shared_ptr<const walkedNodes> reused(const json::Value& node) const {
    if (!earlier_ || !untouched_) return nullptr;
    const json::Value* origin = untouched_->OriginOf(node);
    if (!origin) return nullptr;
    auto it = earlier_->layerAt.find(origin->Identity());
    return it == earlier_->layerAt.end() ? nullptr : earlier_->stretches[it->second].walk;
  }

  docIndex& idx_;
  const docIndex* earlier_;
  const UntouchedPieces* untouched_;
  Walker w_;
  std::shared_ptr<walkedNodes> outer_;
  size_t total_ = 0;
};

// Adds what else the index keeps of node n with entry info.
void note(docIndex& idx, const walkedNode& n, const nodeInfo& info, uint8_t flags) {
  if (flags & kCanvas) idx.canvas.push_back(n.id);
  if (flags & kPageChild) idx.pages[info.parent].push_back(n.id);
  if (!info.target.empty()) idx.refs.push_back(refUse{n.id, info.target});
  for (const std::string& dest : n.opens) idx.links[dest].push_back(n.id);
}

// The index from the entries the walks placed, which hold while no id repeats; false as soon
// as one does.
bool buildShared(docIndex& idx, size_t total) {
  idx.nodes.reset(total);
  for (const docIndex::stretch& st : idx.stretches) {
    const walkedNodes& w = *st.walk;
    for (size_t k = 0; k < w.nodes.size(); ++k) {
      const walkedNode& n = w.nodes[k];
      const nodeInfo& info = n.parent == kOuter ? st.head : w.infos[k];
      if (!idx.nodes.put(n.id, n.hash, &info)) return false;
      note(idx, n, info, n.flags);
    }
  }
  return true;
}

// The index with every entry placed again in document order: each node under its holder's
// entry as it stands when the node is reached. With a repeated id, that is the latest node
// holding the id, and the latest wins.
void buildAlone(docIndex& idx, size_t total) {
  idx.repeats = true;
  idx.canvas.clear();
  idx.pages.clear();
  idx.refs.clear();
  idx.links.clear();
  idx.nodes.reset(total);
  idx.own.resize(total);  // never grows after this, so the table may point into it
  std::vector<const std::string*> idAt(total);
  size_t pos = 0;
  for (const docIndex::stretch& st : idx.stretches) {
    const walkedNodes& w = *st.walk;
    const size_t first = pos;
    for (size_t k = 0; k < w.nodes.size(); ++k, ++pos) {
      const walkedNode& n = w.nodes[k];
      const std::string* holderID = nullptr;
      if (n.parent >= 0) {
        holderID = idAt[first + static_cast<size_t>(n.parent)];
      } else if (n.parent == kOuter) {
        holderID = st.page;
      }
      nodeInfo& info = idx.own[pos];
      info = w.infos[k];
      if (n.parent == kOuter) info.index = st.place;
      const nodeInfo* holder = holderID ? idx.nodes.find(*holderID) : nullptr;
      const uint8_t flags = place(info, n.id, holderID ? *holderID : kNone, holder);
      idx.nodes.put(n.id, n.hash, &info);
      note(idx, n, info, flags);
      idAt[pos] = &n.id;
    }
  }
}

// The walks of layers both indexes hold, when neither repeats an id: every node of such a
// layer is in both trees with the same entry, but for where the layer itself sits.
std::unordered_set<const walkedNodes*> sharedWalks(const docIndex& before, const docIndex& after) {
  std::unordered_set<const walkedNodes*> out;
  if (before.repeats || after.repeats || before.layerAt.empty()) return out;
  std::unordered_set<const walkedNodes*> was;
  was.reserve(before.layerAt.size());
  for (const docIndex::stretch& st : before.stretches) {
    if (!st.layer.IsNull()) was.insert(st.walk.get());
  }
  for (const docIndex::stretch& st : after.stretches) {
    if (!st.layer.IsNull() && was.contains(st.walk.get())) out.insert(st.walk.get());
  }
  return out;
}

// Calls each(node) for the nodes of idx in document order, passing over the walks in skip (but
// the first node of each when first is set), until each returns false.
template <class Each>
void eachOutside(const docIndex& idx, const std::unordered_set<const walkedNodes*>& skip,
                 bool first, const Each& each) {
  for (const docIndex::stretch& st : idx.stretches) {
    const std::vector<walkedNode>& nodes = st.walk->nodes;
    size_t n = nodes.size();
    if (skip.contains(st.walk.get())) n = first ? std::min<size_t>(n, 1) : 0;
    for (size_t k = 0; k < n; ++k) {
      if (!each(nodes[k])) return;
    }
  }
}

}  // namespace

uint64_t nodeTable::hashID(std::string_view id) { return std::hash<std::string_view>{}(id); }

void nodeTable::reset(size_t n) {
  size_t cap = 16;
  while (cap < 2 * n) cap <<= 1;
  slots_.assign(cap, slot{});
  count_ = 0;
}

bool nodeTable::put(const std::string& id, uint64_t hash, const nodeInfo* info) {
  const size_t mask = slots_.size() - 1;
  for (size_t i = hash & mask;; i = (i + 1) & mask) {
    slot& s = slots_[i];
    if (s.id == nullptr) {
      s = slot{hash, &id, info};
      ++count_;
      return true;
    }
    if (s.hash == hash && *s.id == id) {
      s.id = &id;
      s.info = info;
      return false;
    }
  }
}

const nodeInfo* nodeTable::find(std::string_view id, uint64_t hash) const {
  if (slots_.empty()) return nullptr;
  const size_t mask = slots_.size() - 1;
  for (size_t i = hash & mask;; i = (i + 1) & mask) {
    const slot& s = slots_[i];
    if (s.id == nullptr) return nullptr;
    if (s.hash == hash && *s.id == id) return s.info;
  }
}

const nodeInfo& nodeTable::at(std::string_view id) const {
  const nodeInfo* info = find(id);
  if (info == nullptr) throw std::out_of_range("no node " + std::string(id));
  return *info;
}

std::vector<std::string> docIndex::ids() const {
  std::vector<std::string> out;
  for (const stretch& st : stretches) {
    for (const walkedNode& n : st.walk->nodes) out.push_back(n.id);
  }
  return out;
}

json::Value Change::ToJSON() const { return json::Value::Record({{"id", ID}, {"kind", Kind}}); }

uint64_t ownSig(const json::Value& node) {
  Hasher h;
  return node.IsObject() ? h.node(kSeed, node, nullptr) : h.value(kSeed, node);
}

bool sameMap(const json::Value& a, const json::Value& b) { return a.SameAs(b); }

std::shared_ptr<const docIndex> indexDoc(const schema::Document& tree, const docIndex* earlier,
                                         const UntouchedPieces* untouched) {
  auto idx = std::make_shared<docIndex>();
  idx->root = tree.Root;
  idx->rootSig = ownSig(tree.Root);
  if (const json::Value* kids = tree.Root.Find("children"); kids && kids->IsArray()) {
    StretchWalker w(*idx, earlier, untouched);
    w.root(*kids);
    if (!buildShared(*idx, w.total())) buildAlone(*idx, w.total());
  }
  return idx;
}

std::vector<Change> diffIndex(const docIndex& before, const docIndex& after) {
  std::vector<Change> changes;
  auto add = [&](const std::string& id, const char* kind) {
    if (changes.size() < MaxChanges) changes.push_back(Change{id, kind});
  };
  // The nodes of a shared layer are in both trees with the same signatures.
  const auto shared = sharedWalks(before, after);
  eachOutside(after, shared, false, [&](const walkedNode& n) {
    const nodeInfo* was = before.nodes.find(n.id, n.hash);
    if (was == nullptr) {
      add(n.id, "added");
    } else if (was->sig != after.nodes.find(n.id, n.hash)->sig) {
      add(n.id, "updated");
    }
    return true;
  });
  eachOutside(before, shared, false, [&](const walkedNode& n) {
    if (changes.size() >= MaxChanges) return false;
    if (!after.nodes.find(n.id, n.hash)) add(n.id, "removed");
    return true;
  });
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
      const nodeInfo* e = work.nodes.find(id);
      if (e == nullptr) break;
      id = e->parent;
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
    const nodeInfo* e = idx.nodes.find(id);
    while (e != nullptr && !e->parent.empty()) {
      if (!marked.insert(e->parent).second) break;
      e = idx.nodes.find(e->parent);
    }
  }
};

// Where frame f can be linked to from: its page ("" at the root) when it is a top-level frame
// or an instance of a frame; "-" when nothing can link to it.
std::string linkable(const docIndex& idx, const std::string& f) {
  const nodeInfo* e = idx.nodes.find(f);
  if (!e || e->top != f || e->reusable) return "-";
  if (e->kind == "frame") return e->parent;
  if (e->kind == "ref") {
    const nodeInfo* t = idx.nodes.find(e->target);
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

  // A shared layer's nodes keep their entries, but for its own node, which may have moved.
  const auto shared = sharedWalks(before, after);
  eachOutside(after, shared, true, [&](const walkedNode& n) {
    const std::string& id = n.id;
    const nodeInfo& now = *after.nodes.find(id, n.hash);
    const nodeInfo* was = before.nodes.find(id, n.hash);
    if (was && SameNode(now, *was, id)) return true;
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
    return true;
  });
  eachOutside(before, shared, false, [&](const walkedNode& n) {
    if (after.nodes.find(n.id, n.hash)) return true;
    w.dirtyTop(before.nodes.find(n.id, n.hash)->top);
    w.mark(before, n.id);
    return true;
  });

  // Instances of a changed component, through any depth of instances of instances.
  for (bool grew = true; grew;) {
    grew = false;
    for (const refUse& r : after.refs) {
      if (!w.marked.contains(r.target) || w.marked.contains(r.id)) continue;
      if (const nodeInfo* e = after.nodes.find(r.id)) w.dirtyTop(e->top);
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
      const nodeInfo* e = after.nodes.find(n);
      if (!e) continue;
      const nodeInfo* t = after.nodes.find(e->top);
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
