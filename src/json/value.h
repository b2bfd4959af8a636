// json::Value: null, bool, number (always a double), string, or a shared object or array.
//
// Copying a Value that holds an object or array shares it, as Go maps and slices are shared:
// a lookup hands out the live node, and a change made through any copy is seen by all. Clone
// deep-copies. Identity() tells whether two Values hold the same container, so indexes can key
// nodes by identity.
//
// Objects come in two kinds. Generic objects (Object()) keep their members sorted by key bytes,
// which is the order the writer emits. Records (Record()) keep members in insertion order and
// are written that way; API answers built from typed records use them.
//
// Layout: a Value is 16 bytes, a tag and either the number or a pointer to a reference-counted
// block (string, object or array). Strings are immutable once made, so copies and Clone share
// them. Reference counts are atomic: handles may be copied and dropped on several threads, but
// changing one container from two threads at once needs the caller's own lock, as in Go.
//
// Pristine containers: MarkPristine() flags a container and every container below it, and any
// non-const access to a container's contents (non-const Find, Set, Erase, non-const Members()
// or Items(), Push) clears that container's flag, whether or not it then changes anything.
// Pristine() is true while no container of the subtree was reached that way since it was
// marked: its value is still the one it had then. New containers, Clone()s included, start
// unmarked. Clearing is a relaxed atomic store made only when the flag is set, so readers on
// several threads may hold non-const handles to the same containers.
#pragma once

#include <atomic>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vantle::json {

class Value;

namespace detail {
// The reference count at the head of every string, object and array block.
struct Counted {
  std::atomic<uint32_t> refs{1};
};
}  // namespace detail

enum class Type : uint8_t { Null, Bool, Number, String, Object, Array };

// One member of an object.
using Member = std::pair<std::string, Value>;

class Value {
 public:
  Value() noexcept : type_(Type::Null) {}
  Value(std::nullptr_t) noexcept : type_(Type::Null) {}
  Value(bool b) noexcept : bits_(std::bit_cast<uint64_t>(b ? 1.0 : 0.0)), type_(Type::Bool) {}
  Value(double d) noexcept : bits_(std::bit_cast<uint64_t>(d)), type_(Type::Number) {}
  Value(float d) noexcept : Value(static_cast<double>(d)) {}
  Value(int i) noexcept : Value(static_cast<double>(i)) {}
  Value(unsigned i) noexcept : Value(static_cast<double>(i)) {}
  Value(long i) noexcept : Value(static_cast<double>(i)) {}
  Value(unsigned long i) noexcept : Value(static_cast<double>(i)) {}
  Value(long long i) noexcept : Value(static_cast<double>(i)) {}
  Value(unsigned long long i) noexcept : Value(static_cast<double>(i)) {}
  Value(std::string s);
  Value(std::string_view s);
  Value(const char* s);

  Value(const Value& o) noexcept : bits_(o.bits_), type_(o.type_) {
    if (IsHeap()) ptr()->refs.fetch_add(1, std::memory_order_relaxed);
  }
  Value(Value&& o) noexcept : bits_(o.bits_), type_(o.type_) {
    if (o.IsHeap()) {
      o.type_ = Type::Null;
      o.bits_ = 0;
    }
  }
  Value& operator=(const Value& o) noexcept {
    Value copy(o);
    Swap(copy);
    return *this;
  }
  Value& operator=(Value&& o) noexcept {
    Value moved(std::move(o));
    Swap(moved);
    return *this;
  }
  ~Value() {
    if (IsHeap()) Release();
  }

  // A new, empty generic object (sorted members) / record (insertion order) / array.
  static Value Object();
  static Value Record();
  static Value Array();
  static Value Array(std::vector<Value> items);
  // A generic object holding these members: sorted by key bytes, and of equal keys the last
  // one wins. Already sorted input (the writer's own order) is taken as it is.
  static Value Object(std::vector<Member> members);
  // A record holding these members in this order; of equal keys the last value wins, in the
  // place of the first.
  static Value Record(std::vector<Member> members);

  Type type() const noexcept { return type_; }
  bool IsNull() const noexcept { return type_ == Type::Null; }
  bool IsBool() const noexcept { return type_ == Type::Bool; }
  bool IsNumber() const noexcept { return type_ == Type::Number; }
  bool IsString() const noexcept { return type_ == Type::String; }
  bool IsObject() const noexcept { return type_ == Type::Object; }
  bool IsArray() const noexcept { return type_ == Type::Array; }
  // True for a record-kind object.
  bool IsRecord() const noexcept;

  // Scalars. The As* accessors return the zero value when the type differs ("" for strings).
  bool AsBool() const noexcept { return type_ == Type::Bool && num() != 0; }
  double AsNumber() const noexcept { return type_ == Type::Number ? num() : 0; }
  const std::string& AsString() const noexcept;

  // Objects. On a non-object, reads find nothing and writes do nothing. Lookups in generic
  // objects are binary searches; records (small by nature) are searched in order. Setting a key
  // that sorts after every present one appends in O(1).
  // Find returns a pointer to the live member value, valid until the object changes shape.
  const Value* Find(std::string_view key) const;
  Value* Find(std::string_view key);
  // The member's value (shared), or null when missing.
  Value Get(std::string_view key) const;
  bool Has(std::string_view key) const { return Find(key) != nullptr; }
  // Sets or replaces a member.
  void Set(std::string_view key, Value v);
  // Removes a member; true when it was there.
  bool Erase(std::string_view key);
  // The members, in the object's order (sorted for generic objects). Empty for non-objects
  // (the mutable form then hands out a scratch vector that nothing reads). Changing values in
  // place is fine; a caller that adds or renames members of a generic object through it must
  // keep the keys sorted and unique.
  const std::vector<Member>& Members() const&;
  std::vector<Member>& Members() &;
  // Not on a temporary: the container may die with it before a loop over it even starts.
  void Members() const&& = delete;
  std::vector<std::string> Keys() const;

  // Arrays. On a non-array, reads find nothing and writes do nothing (the mutable Items() then
  // hands out a scratch vector that nothing reads).
  const std::vector<Value>& Items() const&;
  std::vector<Value>& Items() &;
  // Not on a temporary: the container may die with it before a loop over it even starts.
  void Items() const&& = delete;
  // The element (shared), or null when out of range.
  Value At(size_t i) const;
  void Push(Value v);

  // Number of members or elements; 0 for scalars.
  size_t Size() const noexcept;

  // Deep copy: new containers all the way down (strings, being immutable, are shared).
  Value Clone() const;

  // Flags this container and every one below it as pristine (see the head of this file).
  void MarkPristine() const;
  // MarkPristine() of each of roots, the trees walked side by side (faster than one by one).
  static void MarkPristineEach(std::span<const Value* const> roots);
  // True when this container and every one below it are still pristine; true for scalars.
  bool Pristine() const;
  // Pristine() of each of roots, the trees walked side by side (faster than one by one).
  static std::vector<bool> PristineEach(std::span<const Value* const> roots);

  // The shared container's address (objects and arrays), nullptr for scalars.
  const void* Identity() const noexcept;
  bool SameAs(const Value& o) const noexcept {
    return Identity() != nullptr && Identity() == o.Identity();
  }

  // A hint for walks over many nodes: starts loading the blocks behind the children of this
  // container (their strings, objects and arrays) all at once, so that the walk waits for
  // memory about once per container instead of once per child. Deep copies and the writer
  // use it.
  void PrefetchChildren() const noexcept;
  // The same one level in: starts loading this container's own list of members or items.
  void PrefetchEntries() const noexcept;

  // Structural equality (numbers by value, objects by members regardless of kind).
  friend bool operator==(const Value& a, const Value& b);

 private:
  struct ObjectData;
  struct ArrayData;
  struct StringData;

  bool IsHeap() const noexcept { return type_ >= Type::String; }
  void Swap(Value& o) noexcept {
    std::swap(type_, o.type_);
    std::swap(bits_, o.bits_);
  }
  // Drops this handle's reference; the last one frees the block.
  void Release() noexcept {
    if (ptr()->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) Destroy();
  }
  void Destroy() noexcept;
  // Goes down from roots level by level: keep(flag, root) is asked of every container met (its
  // pristine flag; root: the index of the root it is under) and says whether to go below it.
  // Write: the walk changes the flags, so their blocks are loaded for writing.
  template <bool Write, class Keep>
  static void WalkLevels(std::span<const Value* const> roots, Keep&& keep);
  static Value MakeObject(bool record, std::vector<Member> members);
  ObjectData* object() const noexcept;
  ArrayData* array() const noexcept;

  // The payload as one word: the double of a bool (0 or 1) or number, or the address of the
  // StringData, ObjectData or ArrayData that type_ names. A plain integer rather than a union of
  // the three: g++ 12 at -O2 miscompiled moves through such a union (a moved-into
  // std::optional<Value> released the wrong block), and reading another member than the one
  // last written is not defined anyway.
  uint64_t bits_ = 0;
  Type type_;

  double num() const noexcept { return std::bit_cast<double>(bits_); }
  detail::Counted* ptr() const noexcept {
    return reinterpret_cast<detail::Counted*>(static_cast<uintptr_t>(bits_));
  }
  void setPtr(detail::Counted* p) noexcept { bits_ = reinterpret_cast<uintptr_t>(p); }
};

// The JSON name of v's kind, as decoding errors name it: "null", "bool", "number", "string",
// "object" or "array".
std::string_view KindName(const Value& v) noexcept;

// The items of v when it is a list of strings only; nothing otherwise.
std::optional<std::vector<std::string>> StringList(const Value& v);

}  // namespace vantle::json
