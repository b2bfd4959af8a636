#include "figma/kiwi.h"

#include <algorithm>
#include <optional>
#include <span>
#include <utility>

#include "base/gofmt.h"
#include "figma/errors.h"

namespace vantle::figma {

namespace {

const base::Error errVarintTooLong{"figma: varint too long"};

// How a field's value is read.
enum : uint8_t { opNative, opDefinition, opByteArray, opList };

// Structs with at most this many fields get their map before their values are read: the
// schema, not the message, fixes the size, and it is small.
constexpr size_t directStructFields = 32;

}  // namespace

base::Error reader::error() const {
  switch (failed) {
    case failure::varintTooLong:
      return errVarintTooLong;
    case failure::tooManyValues:
      return errTooManyValues;
    default:
      return errTruncated;
  }
}

void fieldIndex::build(const std::vector<field>& fields) {
  uint64_t largest = 0;
  for (const field& f : fields) largest = std::max<uint64_t>(largest, f.value);
  // A table sized by the largest value only while that stays within a few slots per field:
  // the values come from the data.
  dense_ = largest < 4 * static_cast<uint64_t>(fields.size()) + 64;
  table_.clear();
  sparse_.clear();
  if (dense_) table_.assign(fields.empty() ? 0 : largest + 1, -1);
  for (size_t i = 0; i < fields.size(); i++) {
    if (dense_) {
      table_[fields[i].value] = static_cast<int32_t>(i);
    } else {
      sparse_[fields[i].value] = static_cast<int32_t>(i);
    }
  }
}

namespace {

// Fills in the decoding aids of a definition: shared keys and slots per name, and the index
// by value.
void prepare(definition& d) {
  std::unordered_map<std::string_view, size_t> first;
  for (size_t i = 0; i < d.fields.size(); i++) {
    field& f = d.fields[i];
    auto [it, added] = first.emplace(f.name, i);
    if (added) {
      f.key = f.name;
      f.slot = static_cast<uint32_t>(first.size() - 1);
    } else {
      f.key = d.fields[it->second].key;
      f.slot = d.fields[it->second].slot;
      d.repeatedNames = true;
    }
  }
  d.byID.build(d.fields);
}

}  // namespace

base::Result<schema> parseSchema(std::string_view data) {
  reader r{.data = data};
  uint64_t count;
  if (!r.varuint(count)) return base::Fail(base::Wrap("read schema size", r.error()));
  // Every definition takes at least two bytes; a larger count is a lie, refused before any
  // definition is read.
  if (count > r.remaining() / 2) return base::Fail("figma: schema size exceeds data");

  schema s;
  for (uint64_t i = 0; i < count; i++) {
    definition d;
    if (!r.string(d.name)) return base::Fail(base::Wrap("read definition name", r.error()));
    uint8_t k;
    if (!r.byte(k) || k > kindMessage) {
      return base::Failf("figma: definition {} has unknown kind", base::Quote(d.name));
    }
    d.kind = static_cast<kind>(k);
    uint64_t fieldCount;
    // A field takes at least four bytes.
    if (!r.varuint(fieldCount) || fieldCount > r.remaining() / 4) {
      return base::Failf("figma: definition {} has a bad field count", base::Quote(d.name));
    }
    for (uint64_t j = 0; j < fieldCount; j++) {
      field f;
      if (!r.string(f.name)) return base::Fail(base::Wrap("read field name", r.error()));
      if (!r.varint(f.typ)) return base::Fail(base::Wrap("read field type", r.error()));
      uint8_t array;
      if (!r.byte(array)) return base::Fail(errTruncated);
      f.array = array != 0;
      uint64_t value;
      if (!r.varuint(value)) return base::Fail(r.error());
      f.value = static_cast<uint32_t>(value);
      d.fields.push_back(f);
    }
    prepare(d);
    s.byName[d.name] = static_cast<uint32_t>(s.defs.size());
    s.defs.push_back(std::move(d));
  }

  const int64_t defCount = static_cast<int64_t>(s.defs.size());
  for (definition& d : s.defs) {
    if (d.kind == kindEnum) continue;
    for (field& f : d.fields) {
      if (f.typ < typeUint64 || f.typ >= defCount) {
        return base::Failf("figma: field {}.{} has an unknown type", d.name, f.name);
      }
      f.op = !f.array ? (f.typ < 0 ? opNative : opDefinition) : (f.typ == typeByte ? opByteArray : opList);
    }
    d.direct = d.kind == kindStruct && !d.repeatedNames && d.fields.size() <= directStructFields;
  }
  return s;
}

namespace {

// One decode of one message. Lists and messages are gathered on two scratch stacks and moved
// into an exactly-sized block once all their values have been read, so no count from the data
// reserves memory ahead of the values it promises. Small structs, whose size the schema fixes,
// are built in place.
class decoder {
 public:
  decoder(const schema& s, std::string_view message, Arena* arena) : s_(s), arena_(arena) {
    r_.data = message;
    r_.budget = valueBudget(message.size());
  }

  bool readDef(uint32_t index, int depth, Value& out);
  bool readField(const field& f, int depth, Value& out);
  bool readValue(int64_t typ, int depth, Value& out);

  base::Error error() const { return err_ ? *err_ : r_.error(); }

 private:
  bool fail(base::Error err) {
    err_ = std::move(err);
    return false;
  }
  bool readNative(int64_t typ, Value& out);
  bool readList(const field& f, int depth, Value& out);
  bool readStruct(const definition& d, int depth, Value& out);
  bool readMessage(const definition& d, int depth, Value& out);
  // Adds a member to the map being built from members_[base]; a name already there is
  // replaced in place. seen has the bit (slot mod 64) of every name added so far.
  void put(size_t base, const field& f, Value&& v, uint64_t& seen);

  const schema& s_;
  Arena* arena_;
  reader r_;
  std::vector<Value> items_;
  std::vector<Value::Member> members_;
  std::optional<base::Error> err_;
};

inline void decoder::put(size_t base, const field& f, Value&& v, uint64_t& seen) {
  uint64_t bit = uint64_t{1} << (f.slot & 63);
  if (seen & bit) {
    for (size_t i = base; i < members_.size(); i++) {
      if (members_[i].key.data() == f.key.data()) {
        members_[i].value = std::move(v);
        return;
      }
    }
  }
  seen |= bit;
  members_.push_back({f.key, std::move(v)});
}

inline bool decoder::readNative(int64_t typ, Value& out) {
  switch (typ) {
    case typeBool: {
      uint8_t b;
      if (!r_.byte(b)) return false;
      out = Value::Bool(b != 0);
      return true;
    }
    case typeByte: {
      uint8_t b;
      if (!r_.byte(b)) return false;
      out = Value::Number(b);
      return true;
    }
    case typeInt:
    case typeInt64: {
      int64_t v;
      if (!r_.varint(v)) return false;
      out = Value::Number(static_cast<double>(v));
      return true;
    }
    case typeUint:
    case typeUint64: {
      uint64_t v;
      if (!r_.varuint(v)) return false;
      out = Value::Number(static_cast<double>(v));
      return true;
    }
    case typeFloat: {
      float v;
      if (!r_.readFloat(v)) return false;
      out = Value::Number(v);
      return true;
    }
    default: {
      std::string_view s;
      if (!r_.string(s)) return false;
      out = Value::String(s);
      return true;
    }
  }
}

bool decoder::readDef(uint32_t index, int depth, Value& out) {
  if (depth > maxDepth) return fail(base::Error("figma: nesting too deep"));
  if (!r_.spend(1)) return false;
  const definition& d = s_.defs[index];
  switch (d.kind) {
    case kindEnum: {
      uint64_t v;
      if (!r_.varuint(v)) return false;
      int64_t at = d.byID.find(static_cast<uint32_t>(v));
      // An enum value the schema does not list stays a number.
      out = at >= 0 ? Value::String(d.fields[at].name) : Value::Number(static_cast<double>(v));
      return true;
    }
    case kindStruct:
      return readStruct(d, depth, out);
    default:
      return readMessage(d, depth, out);
  }
}

bool decoder::readStruct(const definition& d, int depth, Value& out) {
  if (d.direct) {
    out = Value::Map(d.fields.size(), arena_);
    std::span<Value::Member> members = out.Members();
    for (size_t i = 0; i < d.fields.size(); i++) {
      members[i].key = d.fields[i].key;
      if (!readField(d.fields[i], depth, members[i].value)) return false;
    }
    return true;
  }
  size_t base = members_.size();
  uint64_t seen = 0;
  for (const field& f : d.fields) {
    Value v;
    if (!readField(f, depth, v)) return false;
    put(base, f, std::move(v), seen);
  }
  out = Value::Map(std::span(members_).subspan(base), arena_);
  members_.resize(base);
  return true;
}

bool decoder::readMessage(const definition& d, int depth, Value& out) {
  size_t base = members_.size();
  uint64_t seen = 0;
  for (;;) {
    uint64_t id;
    if (!r_.varuint(id)) return false;
    if (id == 0) break;
    int64_t at = d.byID.find(static_cast<uint32_t>(id));
    if (at < 0) return fail(base::Errorf("figma: {} has no field {}", d.name, id));
    const field& f = d.fields[at];
    Value v;
    if (!readField(f, depth, v)) return false;
    // A repeated id replaces the earlier value.
    put(base, f, std::move(v), seen);
  }
  out = Value::Map(std::span(members_).subspan(base), arena_);
  members_.resize(base);
  return true;
}

bool decoder::readField(const field& f, int depth, Value& out) {
  switch (f.op) {
    case opNative:
      return readNative(f.typ, out);
    case opDefinition:
      return readDef(static_cast<uint32_t>(f.typ), depth + 1, out);
    case opByteArray: {
      uint64_t n;
      if (!r_.varuint(n)) return false;
      std::string_view bytes;
      if (!r_.bytes(n, bytes)) return false;
      out = Value::Bytes(bytes);
      return true;
    }
    default:
      return readList(f, depth, out);
  }
}

bool decoder::readList(const field& f, int depth, Value& out) {
  uint64_t n;
  if (!r_.varuint(n)) return false;
  // Every element takes at least one byte.
  if (n > r_.remaining()) return r_.fail(reader::failure::truncated);
  if (!r_.spend(n)) return false;
  size_t base = items_.size();
  for (uint64_t i = 0; i < n; i++) {
    Value v;
    if (!readValue(f.typ, depth, v)) return false;
    items_.push_back(std::move(v));
  }
  out = Value::List(std::span(items_).subspan(base), arena_);
  items_.resize(base);
  return true;
}

bool decoder::readValue(int64_t typ, int depth, Value& out) {
  // parseSchema admits only native types and definition indexes.
  if (typ >= 0) return readDef(static_cast<uint32_t>(typ), depth + 1, out);
  return readNative(typ, out);
}

}  // namespace

base::Result<Value> schema::decode(std::string_view root, std::string_view message, Arena* arena) const {
  auto it = byName.find(root);
  if (it == byName.end()) return base::Failf("figma: schema has no {}", root);
  decoder d(*this, message, arena);
  Value out;
  if (!d.readDef(it->second, 0, out)) return base::Fail(d.error());
  if (!out.IsMap()) return Value();
  return out;
}

}  // namespace vantle::figma
