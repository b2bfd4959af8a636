#include "json/value.h"

#include <algorithm>
#include <cstring>

namespace vantle::json {

// Every document node is a Value: keep it to a tag and one word.
static_assert(sizeof(Value) == 16);

struct Value::StringData : detail::Counted {
  explicit StringData(std::string s) : text(std::move(s)) {}
  const std::string text;
};

struct Value::ObjectData : detail::Counted {
  ObjectData(bool rec, std::vector<Member> m) : record(rec), members(std::move(m)) {}
  const bool record;
  // Unchanged since MarkPristine: cleared by every non-const access to members.
  std::atomic<bool> pristine{false};
  std::vector<Member> members;
};

struct Value::ArrayData : detail::Counted {
  explicit ArrayData(std::vector<Value> v) : items(std::move(v)) {}
  std::atomic<bool> pristine{false};
  std::vector<Value> items;
};

namespace {

// Clears a pristine flag. Containers are mostly read, often on several threads at once: a
// store only when the flag is set keeps their cache lines shared.
inline void touch(std::atomic<bool>& pristine) noexcept {
  if (pristine.load(std::memory_order_relaxed)) pristine.store(false, std::memory_order_relaxed);
}

const std::string kEmptyString;
const std::vector<Member> kNoMembers;
const std::vector<Value> kNoItems;

// What the mutable accessors hand out on a value of the wrong type: a write lands here and is
// forgotten, as the header promises. Per thread, and emptied on every hand-out.
std::vector<Member>& ScratchMembers() {
  thread_local std::vector<Member> scratch;
  scratch.clear();
  return scratch;
}

std::vector<Value>& ScratchItems() {
  thread_local std::vector<Value> scratch;
  scratch.clear();
  return scratch;
}

bool KeyLess(const Member& m, std::string_view key) { return std::string_view(m.first) < key; }

// The member with this key, or end(): in order for records, by binary search otherwise.
template <class Members>
auto Locate(Members& m, bool record, std::string_view key) {
  if (record) {
    return std::find_if(m.begin(), m.end(), [&](const Member& e) { return e.first == key; });
  }
  auto it = std::lower_bound(m.begin(), m.end(), key, KeyLess);
  return it != m.end() && it->first == key ? it : m.end();
}

// Sorts members by key bytes; of equal keys the last one stays.
void SortUnique(std::vector<Member>& m) {
  bool sorted = true;
  for (size_t i = 1; i < m.size() && sorted; ++i) sorted = m[i - 1].first < m[i].first;
  if (sorted) return;
  std::stable_sort(m.begin(), m.end(),
                   [](const Member& a, const Member& b) { return a.first < b.first; });
  size_t out = 0;
  for (size_t i = 0; i < m.size(); ++i) {
    if (i + 1 < m.size() && m[i].first == m[i + 1].first) continue;  // a later one wins
    if (out != i) m[out] = std::move(m[i]);
    ++out;
  }
  m.erase(m.begin() + static_cast<ptrdiff_t>(out), m.end());
}

}  // namespace

Value::Value(std::string s) : type_(Type::String) { setPtr(new StringData(std::move(s))); }
Value::Value(std::string_view s) : Value(std::string(s)) {}
Value::Value(const char* s) : Value(std::string(s)) {}

void Value::Destroy() noexcept {
  // The pristine flag lives in the padding after the reference count: node blocks stay as small.
  static_assert(sizeof(ObjectData) == 32 && sizeof(ArrayData) == 32);
  switch (type_) {
    case Type::String:
      delete static_cast<StringData*>(ptr());
      break;
    case Type::Object:
      delete static_cast<ObjectData*>(ptr());
      break;
    case Type::Array:
      delete static_cast<ArrayData*>(ptr());
      break;
    default:
      break;
  }
}

Value::ObjectData* Value::object() const noexcept {
  return type_ == Type::Object ? static_cast<ObjectData*>(ptr()) : nullptr;
}

Value::ArrayData* Value::array() const noexcept {
  return type_ == Type::Array ? static_cast<ArrayData*>(ptr()) : nullptr;
}

Value Value::Object() { return MakeObject(false, {}); }
Value Value::Record() { return MakeObject(true, {}); }
Value Value::Array() { return Array(std::vector<Value>{}); }

Value Value::MakeObject(bool record, std::vector<Member> members) {
  Value v;
  v.type_ = Type::Object;
  v.setPtr(new ObjectData(record, std::move(members)));
  return v;
}

Value Value::Object(std::vector<Member> members) {
  SortUnique(members);
  return MakeObject(false, std::move(members));
}

Value Value::Record(std::vector<Member> members) {
  Value v = Record();
  for (Member& m : members) v.Set(m.first, std::move(m.second));
  return v;
}

Value Value::Array(std::vector<Value> items) {
  Value v;
  v.type_ = Type::Array;
  v.setPtr(new ArrayData(std::move(items)));
  return v;
}

bool Value::IsRecord() const noexcept {
  const ObjectData* o = object();
  return o != nullptr && o->record;
}

const std::string& Value::AsString() const noexcept {
  return type_ == Type::String ? static_cast<const StringData*>(ptr())->text : kEmptyString;
}

const Value* Value::Find(std::string_view key) const {
  const ObjectData* o = object();
  if (o == nullptr) return nullptr;
  auto it = Locate(o->members, o->record, key);
  return it != o->members.end() ? &it->second : nullptr;
}

Value* Value::Find(std::string_view key) {
  if (ObjectData* o = object()) touch(o->pristine);
  return const_cast<Value*>(std::as_const(*this).Find(key));
}

Value Value::Get(std::string_view key) const {
  const Value* v = Find(key);
  return v != nullptr ? *v : Value();
}

void Value::Set(std::string_view key, Value v) {
  ObjectData* o = object();
  if (o == nullptr) return;
  touch(o->pristine);
  std::vector<Member>& m = o->members;
  if (o->record) {
    auto it = Locate(m, true, key);
    if (it != m.end()) {
      it->second = std::move(v);
    } else {
      m.emplace_back(std::string(key), std::move(v));
    }
    return;
  }
  if (m.empty() || std::string_view(m.back().first) < key) {
    m.emplace_back(std::string(key), std::move(v));
    return;
  }
  auto it = std::lower_bound(m.begin(), m.end(), key, KeyLess);
  if (it != m.end() && it->first == key) {
    it->second = std::move(v);
  } else {
    m.emplace(it, std::string(key), std::move(v));
  }
}

bool Value::Erase(std::string_view key) {
  ObjectData* o = object();
  if (o == nullptr) return false;
  touch(o->pristine);
  auto it = Locate(o->members, o->record, key);
  if (it == o->members.end()) return false;
  o->members.erase(it);
  return true;
}

const std::vector<Member>& Value::Members() const& {
  const ObjectData* o = object();
  return o != nullptr ? o->members : kNoMembers;
}

std::vector<Member>& Value::Members() & {
  ObjectData* o = object();
  if (o == nullptr) return ScratchMembers();
  touch(o->pristine);
  return o->members;
}

std::vector<std::string> Value::Keys() const {
  std::vector<std::string> keys;
  const std::vector<Member>& m = Members();
  keys.reserve(m.size());
  for (const Member& e : m) keys.push_back(e.first);
  return keys;
}

const std::vector<Value>& Value::Items() const& {
  const ArrayData* a = array();
  return a != nullptr ? a->items : kNoItems;
}

std::vector<Value>& Value::Items() & {
  ArrayData* a = array();
  if (a == nullptr) return ScratchItems();
  touch(a->pristine);
  return a->items;
}

Value Value::At(size_t i) const {
  const std::vector<Value>& items = Items();
  return i < items.size() ? items[i] : Value();
}

void Value::Push(Value v) {
  if (ArrayData* a = array()) {
    touch(a->pristine);
    a->items.push_back(std::move(v));
  }
}

size_t Value::Size() const noexcept {
  if (const ObjectData* o = object()) return o->members.size();
  if (const ArrayData* a = array()) return a->items.size();
  return 0;
}

Value Value::Clone() const {
  if (const ObjectData* o = object()) {
    PrefetchChildren();
    std::vector<Member> members;
    members.reserve(o->members.size());
    for (const Member& e : o->members) members.emplace_back(e.first, e.second.Clone());
    return MakeObject(o->record, std::move(members));
  }
  if (const ArrayData* a = array()) {
    PrefetchChildren();
    std::vector<Value> items;
    items.reserve(a->items.size());
    for (const Value& e : a->items) items.push_back(e.Clone());
    return Array(std::move(items));
  }
  return *this;
}

void Value::PrefetchChildren() const noexcept {
  auto block = [](const Value& c) {
    if (c.IsHeap()) __builtin_prefetch(c.ptr());
  };
  if (const ObjectData* o = object()) {
    for (const Member& m : o->members) block(m.second);
  } else if (const ArrayData* a = array()) {
    for (const Value& v : a->items) block(v);
  }
}

void Value::PrefetchEntries() const noexcept {
  auto lines = [](const void* p, size_t bytes) {
    const char* c = static_cast<const char*>(p);
    for (size_t off = 0; off < std::min<size_t>(bytes, 512); off += 64) __builtin_prefetch(c + off);
  };
  if (const ObjectData* o = object()) {
    lines(o->members.data(), o->members.size() * sizeof(Member));
  } else if (const ArrayData* a = array()) {
    lines(a->items.data(), a->items.size() * sizeof(Value));
  }
}

void Value::MarkPristine() const {
  const Value* self = this;
  MarkPristineEach(std::span<const Value* const>(&self, 1));
}

template <bool Write, class Keep>
void Value::WalkLevels(std::span<const Value* const> roots, Keep&& keep) {
  // Level by level rather than depth first, and every tree side by side: all containers of a
  // level are asked for their blocks and their lists of entries at once, so the walk waits for
  // memory about twice per level instead of twice per container. The trees walked this way
  // are cold, and a depth-first walk spends nearly all its time waiting.
  struct Entry {
    const Value* v;
    size_t root;
  };
  std::vector<Entry> level;
  std::vector<Entry> next;
  level.reserve(roots.size());
  for (size_t i = 0; i < roots.size(); ++i) {
    if (roots[i]->type_ >= Type::Object) level.push_back({roots[i], i});
  }
  while (!level.empty()) {
    for (const Entry& e : level) e.v->PrefetchEntries();
    next.clear();
    for (const Entry& e : level) {
      auto below = [&](const Value& c) {
        if (c.type_ >= Type::Object) {
          __builtin_prefetch(c.ptr(), Write ? 1 : 0);
          next.push_back({&c, e.root});
        }
      };
      if (ObjectData* o = e.v->object()) {
        if (!keep(o->pristine, e.root)) continue;
        for (const Member& m : o->members) below(m.second);
      } else if (ArrayData* a = e.v->array()) {
        if (!keep(a->pristine, e.root)) continue;
        for (const Value& c : a->items) below(c);
      }
    }
    level.swap(next);
  }
}

void Value::MarkPristineEach(std::span<const Value* const> roots) {
  WalkLevels<true>(roots, [](std::atomic<bool>& flag, size_t) {
    flag.store(true, std::memory_order_relaxed);
    return true;
  });
}

bool Value::Pristine() const {
  const Value* self = this;
  return PristineEach(std::span<const Value* const>(&self, 1))[0];
}

std::vector<bool> Value::PristineEach(std::span<const Value* const> roots) {
  std::vector<bool> pristine(roots.size(), true);
  // A tree is done with at its first cleared flag.
  WalkLevels<false>(roots, [&](const std::atomic<bool>& flag, size_t root) {
    if (!pristine[root]) return false;
    if (!flag.load(std::memory_order_relaxed)) pristine[root] = false;
    return static_cast<bool>(pristine[root]);
  });
  return pristine;
}

const void* Value::Identity() const noexcept {
  return type_ == Type::Object || type_ == Type::Array ? ptr() : nullptr;
}

namespace {

// Equal bytes, for the short texts of member names: compared eight bytes at a time inline
// rather than through a call per name.
bool sameBytes(std::string_view a, std::string_view b) noexcept {
  if (a.size() != b.size()) return false;
  const char* x = a.data();
  const char* y = b.data();
  size_t n = a.size();
  for (; n >= 8; n -= 8, x += 8, y += 8) {
    uint64_t u;
    uint64_t v;
    std::memcpy(&u, x, 8);
    std::memcpy(&v, y, 8);
    if (u != v) return false;
  }
  for (; n > 0; --n) {
    if (*x++ != *y++) return false;
  }
  return true;
}

}  // namespace

bool operator==(const Value& a, const Value& b) {
  if (a.type_ != b.type_) return false;
  switch (a.type_) {
    case Type::Null:
      return true;
    case Type::Bool:
    case Type::Number:
      return a.num() == b.num();
    case Type::String:
      return a.ptr() == b.ptr() || sameBytes(a.AsString(), b.AsString());
    case Type::Array: {
      if (a.ptr() == b.ptr()) return true;
      const std::vector<Value>& x = a.array()->items;
      const std::vector<Value>& y = b.array()->items;
      if (x.size() != y.size()) return false;
      // Trees are compared node by node: the next nodes of both are loaded ahead.
      a.PrefetchChildren();
      b.PrefetchChildren();
      for (size_t i = 0; i < x.size(); ++i) {
        if (i + 1 < x.size()) {
          x[i + 1].PrefetchEntries();
          y[i + 1].PrefetchEntries();
        }
        if (!(x[i] == y[i])) return false;
      }
      return true;
    }
    case Type::Object: {
      if (a.ptr() == b.ptr()) return true;
      const Value::ObjectData* x = a.object();
      const Value::ObjectData* y = b.object();
      if (x->members.size() != y->members.size()) return false;
      a.PrefetchChildren();
      b.PrefetchChildren();
      const bool sameOrder = !x->record && !y->record;  // both sorted: compare pairwise
      for (size_t i = 0; i < x->members.size(); ++i) {
        const Member& m = x->members[i];
        const Value* other;
        if (sameOrder) {
          if (!sameBytes(m.first, y->members[i].first)) return false;
          other = &y->members[i].second;
        } else {
          other = b.Find(m.first);
          if (other == nullptr) return false;
        }
        if (!(m.second == *other)) return false;
      }
      return true;
    }
  }
  return false;
}

std::string_view KindName(const Value& v) noexcept {
  switch (v.type()) {
    case Type::Null: return "null";
    case Type::Bool: return "bool";
    case Type::Number: return "number";
    case Type::String: return "string";
    case Type::Object: return "object";
    case Type::Array: return "array";
  }
  return "value";
}

std::optional<std::vector<std::string>> StringList(const Value& v) {
  if (!v.IsArray()) return std::nullopt;
  std::vector<std::string> out;
  out.reserve(v.Size());
  for (const Value& item : v.Items()) {
    if (!item.IsString()) return std::nullopt;
    out.push_back(item.AsString());
  }
  return out;
}

}  // namespace vantle::json
