// figma::Value: one decoded kiwi value. Null, bool, number (always a double), string, byte
// string, list, or map keyed by the schema's field names.
//
// Strings, byte strings and map keys are views: they point into the decompressed schema and
// message, which the File that holds the values keeps alive (File::Storage). A Value must not
// outlive those bytes.
//
// Layout: 16 bytes, a pointer or the number, a 32-bit length and a tag. Lists and maps own one
// exactly-sized block each, from the heap or from an Arena. Copying deep-copies onto the heap
// (the views stay views); moving is cheap and leaves null behind.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

namespace vantle::figma {

// Memory for the lists and maps of one decode, given back all at once when the arena goes: a
// decode makes millions of small blocks. A value whose block came from an arena must not
// outlive it. Not for use from two threads at once.
class Arena {
 public:
  Arena() = default;
  Arena(const Arena&) = delete;
  Arena& operator=(const Arena&) = delete;

  // bytes of memory aligned for any value.
  void* Allocate(size_t bytes);
  // All memory the arena holds.
  size_t Size() const { return size_; }

 private:
  std::vector<std::unique_ptr<char[]>> chunks_;
  char* next_ = nullptr;
  size_t left_ = 0;
  size_t size_ = 0;
};

class Value {
 public:
  enum class Type : uint8_t { Null, Bool, Number, String, Bytes, List, Map };
  struct Member;

  Value() noexcept : num_(0), len_(0), type_(Type::Null) {}
  Value(const Value& o);
  Value(Value&& o) noexcept : bits_(o.bits_), len_(o.len_), type_(o.type_), arena_(o.arena_) {
    o.type_ = Type::Null;
    o.len_ = 0;
  }
  Value& operator=(const Value& o);
  Value& operator=(Value&& o) noexcept {
    if (this == &o) return *this;
    // o may live inside this value's own block: take it out before releasing the block.
    if (type_ == Type::List || type_ == Type::Map) return AssignReleasing(std::move(o));
    bits_ = o.bits_;
    len_ = o.len_;
    type_ = o.type_;
    arena_ = o.arena_;
    o.type_ = Type::Null;
    o.len_ = 0;
    return *this;
  }
  ~Value() {
    if (type_ == Type::List || type_ == Type::Map) Release();
  }

  static Value Bool(bool b) noexcept {
    Value v;
    v.b_ = b;
    v.type_ = Type::Bool;
    return v;
  }
  static Value Number(double d) noexcept {
    Value v;
    v.num_ = d;
    v.type_ = Type::Number;
    return v;
  }
  // A view of s (at most 4 GiB); the bytes must outlive the value.
  static Value String(std::string_view s) noexcept { return View(s, Type::String); }
  static Value Bytes(std::string_view b) noexcept { return View(b, Type::Bytes); }
  // A list holding the given values, moved out of the span (which keeps nulls). Its block
  // comes from the arena when one is given, else from the heap.
  static Value List(std::span<Value> items, Arena* arena = nullptr);
  // A map holding the given members in order, moved out of the span. Keys should be unique:
  // Find returns the first member with a key.
  static Value Map(std::span<Member> members, Arena* arena = nullptr);
  // A map of n members with empty keys and null values, for the caller to fill in.
  static Value Map(size_t n, Arena* arena = nullptr);

  Type type() const noexcept { return type_; }
  bool IsNull() const noexcept { return type_ == Type::Null; }
  bool IsBool() const noexcept { return type_ == Type::Bool; }
  bool IsNumber() const noexcept { return type_ == Type::Number; }
  bool IsString() const noexcept { return type_ == Type::String; }
  bool IsBytes() const noexcept { return type_ == Type::Bytes; }
  bool IsList() const noexcept { return type_ == Type::List; }
  bool IsMap() const noexcept { return type_ == Type::Map; }

  // The value, or false / 0 / empty when it is of another type.
  bool AsBool() const noexcept { return type_ == Type::Bool && b_; }
  double AsNumber() const noexcept { return type_ == Type::Number ? num_ : 0; }
  std::string_view AsString() const noexcept {
    return type_ == Type::String ? std::string_view(str_, len_) : std::string_view();
  }
  std::string_view AsBytes() const noexcept {
    return type_ == Type::Bytes ? std::string_view(str_, len_) : std::string_view();
  }

  // The elements of a list; empty for anything else.
  std::span<const Value> Items() const noexcept;
  std::span<Value> Items() noexcept;
  // The members of a map in order; empty for anything else.
  std::span<const Member> Members() const noexcept;
  std::span<Member> Members() noexcept;
  // The number of elements or members; 0 for scalars.
  size_t Size() const noexcept { return (type_ == Type::List || type_ == Type::Map) ? len_ : 0; }

  // The map member with this key, or nullptr (also when this is not a map).
  const Value* Find(std::string_view key) const noexcept;
  Value* Find(std::string_view key) noexcept;

  // Find of each name at once, in one pass over the members: readers that want several
  // members of one map would otherwise walk it once per name. As with Find, the first member
  // of a name counts, and nothing is found in anything but a map.
  template <size_t N>
  std::array<const Value*, N> FindEach(const std::array<std::string_view, N>& names) const noexcept;

  // A hint for walks over many decoded values: starts loading the first lines (up to bytes)
  // of this list's or map's block, so that reading its elements or members a little later
  // need not wait for memory. Nothing for other values.
  // Always inlined: GCC takes a function that only prefetches for one without effects and
  // drops calls to it that it has not inlined.
  [[gnu::always_inline]] void Prefetch(size_t bytes = 64) const noexcept {
    if (type_ != Type::List && type_ != Type::Map) return;
    size_t block = size_t{len_} * (type_ == Type::List ? sizeof(Value) : 2 * sizeof(Value));
    uintptr_t at = reinterpret_cast<uintptr_t>(items_);
    uintptr_t end = at + (block < bytes ? block : bytes);
    for (at &= ~uintptr_t{63}; at < end; at += 64) __builtin_prefetch(reinterpret_cast<const void*>(at));
  }

 private:
  static Value View(std::string_view s, Type type) noexcept {
    Value v;
    v.str_ = s.data();
    v.len_ = static_cast<uint32_t>(s.size());
    v.type_ = type;
    return v;
  }
  Value& AssignReleasing(Value&& o) noexcept;
  void Release() noexcept;

  union {
    uint64_t bits_;
    bool b_;
    double num_;
    const char* str_;
    Value* items_;
    Member* members_;
  };
  uint32_t len_;
  Type type_;
  bool arena_ = false;  // the block belongs to an Arena: its members are destroyed, not freed
};

struct Value::Member {
  std::string_view key;
  Value value;
};

// Defined once Member is complete.
template <size_t N>
std::array<const Value*, N> Value::FindEach(const std::array<std::string_view, N>& names) const noexcept {
  std::array<const Value*, N> found{};
  size_t left = N;
  for (const Member& m : Members()) {
    for (size_t i = 0; i < N; i++) {
      if (found[i] == nullptr && m.key == names[i]) {
        found[i] = &m.value;
        --left;
        break;
      }
    }
    if (left == 0) break;
  }
  return found;
}

static_assert(sizeof(Value) == 16);
static_assert(sizeof(Value::Member) == 2 * sizeof(Value));  // Prefetch counts on it

}  // namespace vantle::figma
