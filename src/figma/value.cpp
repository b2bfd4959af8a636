/*
 * Manages the memory behind list and map values and the lookups into them. A list or map owns one
 * block, taken from the heap or from an Arena, and arena_ records which, so that Release knows
 * whether to free it. The List and Map builders move their input into such a block, copies always
 * build new heap blocks, and assignment over a list or map goes through AssignReleasing. Scalars
 * and views own nothing and pass through as plain bits.
 */
#include "figma/value.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <new>
#include <utility>

namespace vantle::figma {

namespace {

// Arena chunks grow from the first size to the largest; a block of more than a quarter of
// the largest gets a chunk of its own.
constexpr size_t firstChunk = size_t{64} << 10;
constexpr size_t largestChunk = size_t{4} << 20;

// Empty lists and maps hold no block.
template <class T>
T* Allocate(size_t n, Arena* arena) {
  if (n == 0) return nullptr;
  if (arena != nullptr) return static_cast<T*>(arena->Allocate(n * sizeof(T)));
  return static_cast<T*>(::operator new(n * sizeof(T)));
}

// The elements are destroyed even in an arena block, because any of them may own a heap block. The
// arena block's own memory stays until the arena goes.
template <class T>
void Free(T* p, size_t n, bool arena) noexcept {
  std::destroy_n(p, n);
  if (!arena) ::operator delete(p);
}

}  // namespace

void* Arena::Allocate(size_t bytes) {
  constexpr size_t align = alignof(std::max_align_t);
  // Rounds up to a multiple of the alignment, so next_ stays aligned for the following block: with
  // an alignment of 16, 20 bytes become (20 + 15) & ~15 = 32.
  bytes = (bytes + align - 1) & ~(align - 1);
  if (bytes > left_) {
    if (bytes > largestChunk / 4) {
      // next_ and left_ are not touched, so the current chunk goes on serving later small blocks.
      chunks_.push_back(std::make_unique_for_overwrite<char[]>(bytes));
      size_ += bytes;
      return chunks_.back().get();
    }
    size_t chunk = std::min(largestChunk, chunks_.empty() ? firstChunk : 2 * size_);
    chunk = std::max(chunk, firstChunk);
    chunks_.push_back(std::make_unique_for_overwrite<char[]>(chunk));
    size_ += chunk;
    next_ = chunks_.back().get();
    left_ = chunk;
  }
  void* p = next_;
  next_ += bytes;
  left_ -= bytes;
  return p;
}

// Copying bits_ is enough for scalars and views. For a list or map it briefly holds the other
// value's pointer, which the branches below replace with a new block; nested values are copied by
// this same constructor.
Value::Value(const Value& o) : bits_(o.bits_), len_(o.len_), type_(o.type_), arena_(false) {
  if (type_ == Type::List) {
    Value* items = Allocate<Value>(len_, nullptr);
    std::uninitialized_copy_n(o.items_, len_, items);
    items_ = items;
  } else if (type_ == Type::Map) {
    Member* members = Allocate<Member>(len_, nullptr);
    std::uninitialized_copy_n(o.members_, len_, members);
    members_ = members;
  }
}

Value& Value::operator=(const Value& o) {
  if (this != &o) {
    // The copy is complete before the old block is released, so o may sit inside this value, and a
    // failed allocation leaves this value as it was.
    Value copy(o);
    *this = std::move(copy);
  }
  return *this;
}

Value& Value::AssignReleasing(Value&& o) noexcept {
  // Releasing first would destroy o when it lives in this value's own block.
  Value taken(std::move(o));
  Release();
  bits_ = taken.bits_;
  len_ = taken.len_;
  type_ = taken.type_;
  arena_ = taken.arena_;
  // The block now belongs to this value; left as it was, taken's destructor would release it a
  // second time.
  taken.type_ = Type::Null;
  taken.len_ = 0;
  return *this;
}

// Call only on a list or map: everything that is not a list is treated as a map. Nested blocks go
// too, through the element destructors.
void Value::Release() noexcept {
  if (type_ == Type::List) {
    Free(items_, len_, arena_);
  } else {
    Free(members_, len_, arena_);
  }
  type_ = Type::Null;
  len_ = 0;
}

// The block is filled before type_ is set, so v counts as null until it is complete.
Value Value::List(std::span<Value> items, Arena* arena) {
  Value v;
  Value* block = Allocate<Value>(items.size(), arena);
  v.arena_ = arena != nullptr;
  std::uninitialized_move(items.begin(), items.end(), block);
  v.items_ = block;
  v.len_ = static_cast<uint32_t>(items.size());
  v.type_ = Type::List;
  return v;
}

Value Value::Map(std::span<Member> members, Arena* arena) {
  Value v;
  Member* block = Allocate<Member>(members.size(), arena);
  v.arena_ = arena != nullptr;
  std::uninitialized_move(members.begin(), members.end(), block);
  v.members_ = block;
  v.len_ = static_cast<uint32_t>(members.size());
  v.type_ = Type::Map;
  return v;
}

Value Value::Map(size_t n, Arena* arena) {
  Value v;
  Member* block = Allocate<Member>(n, arena);
  v.arena_ = arena != nullptr;
  // Assigning to a member's value reads its old type_, so the members must be constructed before
  // the caller fills them in.
  std::uninitialized_value_construct_n(block, n);
  v.members_ = block;
  v.len_ = static_cast<uint32_t>(n);
  v.type_ = Type::Map;
  return v;
}

// The type is checked first because the pointer shares its storage with numbers and string views.
std::span<const Value> Value::Items() const noexcept {
  if (type_ != Type::List) return {};
  return {items_, len_};
}

std::span<Value> Value::Items() noexcept {
  if (type_ != Type::List) return {};
  return {items_, len_};
}

std::span<const Value::Member> Value::Members() const noexcept {
  if (type_ != Type::Map) return {};
  return {members_, len_};
}

std::span<Value::Member> Value::Members() noexcept {
  if (type_ != Type::Map) return {};
  return {members_, len_};
}

namespace {

// Key equality for lookups by name: most members differ in length or in their first or last
// byte, so those are compared before calling memcmp (node conversion looks up names in the
// guid, paint, colour and transform maps of every node change).
inline bool sameKey(std::string_view a, std::string_view b) noexcept {
  if (a.size() != b.size()) return false;
  // front() and back() need at least one byte.
  if (a.empty()) return true;
  if (a.front() != b.front() || a.back() != b.back()) return false;
  return std::memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace

// The pointer leads into this map's block, so it is good only as long as that block.
const Value* Value::Find(std::string_view key) const noexcept {
  for (const Member& m : Members()) {
    if (sameKey(m.key, key)) return &m.value;
  }
  return nullptr;
}

Value* Value::Find(std::string_view key) noexcept {
  for (Member& m : Members()) {
    if (sameKey(m.key, key)) return &m.value;
  }
  return nullptr;
}

}  // namespace vantle::figma
