// The kiwi binary format of Figma canvases: a schema of enums, structs and messages, and one
// message encoded against it. The decoder knows nothing of Figma's own schema; it turns a
// message into generic values (figma::Value) named by the schema's field names.
//
// Bounds of its own keep hostile input cheap: nesting stops at maxDepth, a message may produce
// at most a budget of values tied to its length, and every count is checked against the bytes
// that remain before anything is read for it.
//
// The schema and the decoded values point into the bytes they were read from (names, strings,
// byte strings): those bytes must outlive them.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/error.h"
#include "figma/value.h"

namespace vantle::figma {

// The deepest nesting decoded: the root is depth 0, so 65 levels in all.
inline constexpr int maxDepth = 64;
// The value budget of a message is 4 values per byte plus 4096, but never more than this:
// without the cap a small canvas of millions of empty structs would pass the budget and
// allocate gigabytes.
inline constexpr int64_t maxValues = int64_t{1} << 25;

// The value budget of a message of this many bytes.
constexpr int64_t valueBudget(size_t length) {
  uint64_t budget = 4 * static_cast<uint64_t>(length) + 4096;
  return budget > static_cast<uint64_t>(maxValues) ? maxValues : static_cast<int64_t>(budget);
}

// Native types are numbered -1 .. -8; the name of type t is nativeTypes[-1 - t].
inline constexpr std::array<std::string_view, 8> nativeTypes = {
    "bool", "byte", "int", "uint", "float", "string", "int64", "uint64"};
inline constexpr int64_t typeBool = -1, typeByte = -2, typeInt = -3, typeUint = -4, typeFloat = -5,
                         typeString = -6, typeInt64 = -7, typeUint64 = -8;

enum kind : uint8_t { kindEnum = 0, kindStruct = 1, kindMessage = 2 };

// A cursor over one input. The reads return false on failure and record why; error() turns
// that into the error value. Strings and byte runs are views into data.
struct reader {
  enum class failure : uint8_t { none, truncated, varintTooLong, tooManyValues };

  std::string_view data;
  size_t pos = 0;
  int64_t budget = 0;  // values still allowed (message decoding only)
  failure failed = failure::none;

  size_t remaining() const { return data.size() - pos; }

  bool fail(failure why) {
    failed = why;
    return false;
  }

  bool byte(uint8_t& out) {
    if (pos >= data.size()) return fail(failure::truncated);
    out = static_cast<uint8_t>(data[pos++]);
    return true;
  }

  // Seven bits per byte, least significant group first, at most ten bytes; groups beyond bit
  // 63 are dropped. A tenth byte that still has its top bit set is an error; no eleventh byte
  // is read.
  bool varuint(uint64_t& out) {
    uint64_t v = 0;
    for (int i = 0; i < 10; i++) {
      if (pos >= data.size()) return fail(failure::truncated);
      uint8_t b = static_cast<uint8_t>(data[pos++]);
      v |= static_cast<uint64_t>(b & 0x7f) << (7 * i);
      if ((b & 0x80) == 0) {
        out = v;
        return true;
      }
    }
    return fail(failure::varintTooLong);
  }

  // A varuint, zigzag-decoded.
  bool varint(int64_t& out) {
    uint64_t v;
    if (!varuint(v)) return false;
    out = static_cast<int64_t>((v >> 1) ^ (~(v & 1) + 1));
    return true;
  }

  // Kiwi's float: a zero first byte is 0 on its own; otherwise four bytes, little-endian,
  // rotated left by 23 bits to give the IEEE 754 single.
  bool readFloat(float& out) {
    uint8_t b0;
    if (!byte(b0)) return false;
    if (b0 == 0) {
      out = 0;
      return true;
    }
    if (remaining() < 3) return fail(failure::truncated);
    const auto* p = reinterpret_cast<const uint8_t*>(data.data() + pos);
    uint32_t word = b0 | uint32_t{p[0]} << 8 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 24;
    pos += 3;
    uint32_t bits = (word << 23) | (word >> 9);
    std::memcpy(&out, &bits, sizeof out);
    return true;
  }

  // The bytes up to the next zero byte, which is consumed. Not checked for UTF-8.
  bool string(std::string_view& out) {
    const void* z = std::memchr(data.data() + pos, 0, remaining());
    if (z == nullptr) return fail(failure::truncated);
    size_t end = static_cast<size_t>(static_cast<const char*>(z) - data.data());
    out = data.substr(pos, end - pos);
    pos = end + 1;
    return true;
  }

  bool bytes(uint64_t n, std::string_view& out) {
    if (n > remaining()) return fail(failure::truncated);
    out = data.substr(pos, n);
    pos += n;
    return true;
  }

  bool spend(uint64_t n) {
    if (n > static_cast<uint64_t>(budget)) {
      budget = -1;
      return fail(failure::tooManyValues);
    }
    budget -= static_cast<int64_t>(n);
    return true;
  }

  // The error of the last failed read.
  base::Error error() const;
};

struct field {
  std::string_view name;
  int64_t typ = 0;  // a native type (-1 .. -8) or a definition index; unused for enum values
  bool array = false;
  uint32_t value = 0;  // the enum value or the message field id

  // The name as the definition's first field of that name spells it: map keys of one name
  // share one pointer, so a repeated field is found by comparing pointers.
  std::string_view key;
  uint32_t slot = 0;  // distinct per name within the definition
  uint8_t op = 0;     // how a value of this field is read (set once the types are checked)
};

// Field positions by value (enum value or message field id); when two fields share a value,
// the later one wins. Dense when the values are small, hashed otherwise.
class fieldIndex {
 public:
  void build(const std::vector<field>& fields);
  // The position of the field with this value, or -1.
  int64_t find(uint32_t value) const {
    if (dense_) return value < table_.size() ? table_[value] : -1;
    auto it = sparse_.find(value);
    return it == sparse_.end() ? -1 : it->second;
  }

 private:
  bool dense_ = true;
  std::vector<int32_t> table_;
  std::unordered_map<uint32_t, int32_t> sparse_;
};

struct definition {
  std::string_view name;
  figma::kind kind = kindEnum;
  std::vector<field> fields;  // in schema order
  fieldIndex byID;
  bool repeatedNames = false;  // two fields share a name
  bool direct = false;         // a small struct whose map is built in place
};

// A decoded kiwi schema (not the document tree's schema). Read-only once built.
class schema {
 public:
  std::vector<definition> defs;  // a definition's index is its type number
  std::unordered_map<std::string_view, uint32_t> byName;  // the later of two equal names wins

  // The message decoded against the root definition of this name: a map when the root is a
  // struct or a message, else null. The values point into message and into the schema's bytes,
  // and their lists and maps live in the arena when one is given.
  base::Result<Value> decode(std::string_view root, std::string_view message, Arena* arena = nullptr) const;
};

// Reads a schema. Names are views into data.
base::Result<schema> parseSchema(std::string_view data);

}  // namespace vantle::figma
