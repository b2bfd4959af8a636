// Test-only helpers that build Figma inputs from scratch: a kiwi encoder (schema and message),
// the "fig-kiwi" canvas container, compressors, and a small ZIP writer that can lie about
// sizes and repeat names. Also Dump, a compact text form of decoded values for comparisons,
// and, for conversion tests, decoded values and Files built straight from Trees and commands
// blobs of vector outlines.
// Tests and benchmarks include this header; the library does not.
#pragma once

#include <zlib.h>
#include <zstd.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <deque>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "base/gofmt.h"
#include "figma/file.h"
#include "figma/kiwi.h"
#include "figma/value.h"

namespace vantle::figma::testing {

// ---- kiwi bytes ----

// Appends kiwi primitives to a byte string.
class KiwiWriter {
 public:
  KiwiWriter& Byte(uint8_t b) {
    out_.push_back(static_cast<char>(b));
    return *this;
  }
  KiwiWriter& Varuint(uint64_t v) {
    do {
      uint8_t b = v & 0x7f;
      v >>= 7;
      if (v != 0) b |= 0x80;
      Byte(b);
    } while (v != 0);
    return *this;
  }
  KiwiWriter& Varint(int64_t v) {
    return Varuint((static_cast<uint64_t>(v) << 1) ^ static_cast<uint64_t>(v >> 63));
  }
  // A zero exponent (zero and denormals) is written as one zero byte, as kiwi does.
  KiwiWriter& Float(float f) {
    uint32_t bits = std::bit_cast<uint32_t>(f);
    uint32_t word = (bits >> 23) | (bits << 9);
    if ((word & 0xff) == 0) return Byte(0);
    for (int i = 0; i < 4; i++) Byte(static_cast<uint8_t>(word >> (8 * i)));
    return *this;
  }
  KiwiWriter& String(std::string_view s) {
    out_.append(s);
    return Byte(0);
  }
  KiwiWriter& Raw(std::string_view s) {
    out_.append(s);
    return *this;
  }
  const std::string& bytes() const { return out_; }
  std::string take() { return std::move(out_); }

 private:
  std::string out_;
};

// A value to encode: null, bool, number, string, byte string, list, or map in member order.
struct Blob {
  std::string bytes;
};

struct Tree {
  using ListT = std::vector<Tree>;
  using MapT = std::vector<std::pair<std::string, Tree>>;
  std::variant<std::monostate, bool, double, std::string, Blob, ListT, MapT> v;

  Tree() = default;
  Tree(bool b) : v(b) {}
  Tree(double d) : v(d) {}
  Tree(int i) : v(static_cast<double>(i)) {}
  Tree(int64_t i) : v(static_cast<double>(i)) {}
  Tree(const char* s) : v(std::string(s)) {}
  Tree(std::string s) : v(std::move(s)) {}
  Tree(Blob b) : v(std::move(b)) {}
  static Tree List(ListT items) {
    Tree t;
    t.v = std::move(items);
    return t;
  }
  static Tree Map(MapT members) {
    Tree t;
    t.v = std::move(members);
    return t;
  }
};

// A kiwi schema described by names; types are native names ("float") or definition names,
// with "[]" for arrays. Encode writes the schema, EncodeMessage a value against it. Mistakes
// in a test's own description throw std::invalid_argument.
class KiwiSchema {
 public:
  struct Field {
    std::string name;
    std::string type;    // empty for enum values
    uint32_t value = 0;  // enum value or message field id; unused for structs
  };

  KiwiSchema& Enum(std::string name, std::vector<std::pair<std::string, uint32_t>> values) {
    Def d{std::move(name), kindEnum, {}};
    for (auto& [n, v] : values) d.fields.push_back({n, "", v});
    defs_.push_back(std::move(d));
    return *this;
  }
  KiwiSchema& Struct(std::string name, std::vector<std::pair<std::string, std::string>> fields) {
    Def d{std::move(name), kindStruct, {}};
    for (auto& [n, t] : fields) d.fields.push_back({n, t, 0});
    defs_.push_back(std::move(d));
    return *this;
  }
  KiwiSchema& Message(std::string name, std::vector<Field> fields) {
    defs_.push_back(Def{std::move(name), kindMessage, std::move(fields)});
    return *this;
  }
  // Adds fields to a definition declared earlier.
  KiwiSchema& Extend(std::string_view name, std::vector<Field> fields) {
    Def& d = def(name);
    for (auto& f : fields) d.fields.push_back(std::move(f));
    return *this;
  }

  std::string Encode() const {
    KiwiWriter w;
    w.Varuint(defs_.size());
    for (const Def& d : defs_) {
      w.String(d.name).Byte(d.kind).Varuint(d.fields.size());
      for (const Field& f : d.fields) {
        auto [typ, array] = d.kind == kindEnum ? std::pair<int64_t, bool>{0, false} : resolve(f.type);
        w.String(f.name).Varint(typ).Byte(array ? 1 : 0).Varuint(d.kind == kindStruct ? 0 : f.value);
      }
    }
    return w.take();
  }

  std::string EncodeMessage(std::string_view root, const Tree& value) const {
    KiwiWriter w;
    writeDef(w, index(root), value);
    return w.take();
  }

 private:
  struct Def {
    std::string name;
    uint8_t kind;
    std::vector<Field> fields;
  };

  Def& def(std::string_view name) { return defs_[index(name)]; }

  size_t index(std::string_view name) const {
    for (size_t i = 0; i < defs_.size(); i++) {
      if (defs_[i].name == name) return i;
    }
    throw std::invalid_argument("no definition " + std::string(name));
  }

  std::pair<int64_t, bool> resolve(std::string_view type) const {
    bool array = type.ends_with("[]");
    if (array) type.remove_suffix(2);
    for (size_t i = 0; i < nativeTypes.size(); i++) {
      if (nativeTypes[i] == type) return {-1 - static_cast<int64_t>(i), array};
    }
    return {static_cast<int64_t>(index(type)), array};
  }

  static const Tree* member(const Tree& t, std::string_view name) {
    if (const auto* m = std::get_if<Tree::MapT>(&t.v)) {
      for (const auto& [k, v] : *m) {
        if (k == name) return &v;
      }
    }
    return nullptr;
  }

  static double number(const Tree& t) {
    if (const auto* d = std::get_if<double>(&t.v)) return *d;
    if (const auto* b = std::get_if<bool>(&t.v)) return *b ? 1 : 0;
    return 0;
  }

  void writeDef(KiwiWriter& w, size_t index, const Tree& t) const {
    const Def& d = defs_[index];
    switch (d.kind) {
      case kindEnum:
        if (const auto* s = std::get_if<std::string>(&t.v)) {
          for (const Field& f : d.fields) {
            if (f.name == *s) {
              w.Varuint(f.value);
              return;
            }
          }
          throw std::invalid_argument("no value " + *s + " in enum " + d.name);
        }
        w.Varuint(static_cast<uint64_t>(number(t)));
        return;
      case kindStruct:
        for (const Field& f : d.fields) {
          const Tree* v = member(t, f.name);
          writeField(w, f, v != nullptr ? *v : Tree());
        }
        return;
      default:
        if (const auto* m = std::get_if<Tree::MapT>(&t.v)) {
          for (const auto& [k, v] : *m) {
            const Field* f = nullptr;
            for (const Field& candidate : d.fields) {
              if (candidate.name == k) f = &candidate;
            }
            if (f == nullptr) throw std::invalid_argument("no field " + k + " in " + d.name);
            w.Varuint(f->value);
            writeField(w, *f, v);
          }
        }
        w.Varuint(0);
        return;
    }
  }

  void writeField(KiwiWriter& w, const Field& f, const Tree& t) const {
    auto [typ, array] = resolve(f.type);
    if (!array) return writeValue(w, typ, t);
    if (typ == typeByte) {
      std::string_view bytes;
      if (const auto* b = std::get_if<Blob>(&t.v)) bytes = b->bytes;
      if (const auto* s = std::get_if<std::string>(&t.v)) bytes = *s;
      w.Varuint(bytes.size()).Raw(bytes);
      return;
    }
    const auto* items = std::get_if<Tree::ListT>(&t.v);
    w.Varuint(items != nullptr ? items->size() : 0);
    if (items != nullptr) {
      for (const Tree& item : *items) writeValue(w, typ, item);
    }
  }

  void writeValue(KiwiWriter& w, int64_t typ, const Tree& t) const {
    switch (typ) {
      case typeBool:
        w.Byte(number(t) != 0 ? 1 : 0);
        return;
      case typeByte:
        w.Byte(static_cast<uint8_t>(number(t)));
        return;
      case typeInt:
      case typeInt64:
        w.Varint(static_cast<int64_t>(std::llround(number(t))));
        return;
      case typeUint:
      case typeUint64:
        w.Varuint(static_cast<uint64_t>(std::llround(number(t))));
        return;
      case typeFloat:
        w.Float(static_cast<float>(number(t)));
        return;
      case typeString: {
        const auto* s = std::get_if<std::string>(&t.v);
        w.String(s != nullptr ? *s : "");
        return;
      }
      default:
        writeDef(w, static_cast<size_t>(typ), t);
    }
  }

  std::vector<Def> defs_;
};

// ---- decoded values built directly ----

// The value that decoding t would give: a string becomes a string (Figma's enums decode to
// their names), a Blob a byte string. Strings, byte strings and keys view t's own bytes, so t
// must outlive the value and stay unchanged.
inline Value ValueOf(const Tree& t) {
  return std::visit(
      [](const auto& v) -> Value {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, std::monostate>) {
          return Value();
        } else if constexpr (std::is_same_v<T, bool>) {
          return Value::Bool(v);
        } else if constexpr (std::is_same_v<T, double>) {
          return Value::Number(v);
        } else if constexpr (std::is_same_v<T, std::string>) {
          return Value::String(v);
        } else if constexpr (std::is_same_v<T, Blob>) {
          return Value::Bytes(v.bytes);
        } else if constexpr (std::is_same_v<T, Tree::ListT>) {
          std::vector<Value> items;
          for (const Tree& item : v) items.push_back(ValueOf(item));
          return Value::List(items);
        } else {
          std::vector<Value::Member> members;
          for (const auto& [k, item] : v) members.push_back(Value::Member{k, ValueOf(item)});
          return Value::Map(members);
        }
      },
      t.v);
}

// A File made of node changes given as Trees, with blobs and images, for conversion tests
// that need no kiwi bytes. Keeps the Trees and blobs alive for the File's values.
class FileBuilder {
 public:
  FileBuilder() = default;
  FileBuilder(const FileBuilder&) = delete;
  FileBuilder& operator=(const FileBuilder&) = delete;

  FileBuilder& Add(Tree change) {
    trees_.push_back(std::move(change));
    file_.NodeChanges.push_back(ValueOf(trees_.back()));
    return *this;
  }
  // Appends a blob; node changes name it by its position.
  FileBuilder& AddBlob(std::string bytes) {
    blobs_.push_back(std::move(bytes));
    file_.Blobs.push_back(blobs_.back());
    return *this;
  }
  FileBuilder& AddImage(std::string hash, std::string bytes) {
    file_.Images[std::move(hash)] = std::move(bytes);
    return *this;
  }
  const File& file() const { return file_; }

 private:
  std::deque<Tree> trees_;
  std::deque<std::string> blobs_;
  File file_;
};

// A commands blob of vector outlines: command bytes followed by little-endian floats.
class PathBlob {
 public:
  PathBlob& Close() { return Op(0, {}); }
  PathBlob& Move(float x, float y) { return Op(1, {x, y}); }
  PathBlob& Line(float x, float y) { return Op(2, {x, y}); }
  PathBlob& Cubic(float x1, float y1, float x2, float y2, float x, float y) { return Op(4, {x1, y1, x2, y2, x, y}); }
  PathBlob& Op(uint8_t op, std::initializer_list<float> operands) {
    bytes_.push_back(static_cast<char>(op));
    for (float f : operands) {
      uint32_t bits = std::bit_cast<uint32_t>(f);
      for (int i = 0; i < 4; i++) bytes_.push_back(static_cast<char>(bits >> (8 * i)));
    }
    return *this;
  }
  PathBlob& Raw(std::string_view bytes) {
    bytes_ += bytes;
    return *this;
  }
  const std::string& bytes() const { return bytes_; }

 private:
  std::string bytes_;
};

// ---- text form of decoded values ----

inline void dumpTo(std::string& out, const Value& v) {
  switch (v.type()) {
    case Value::Type::Null:
      out += "null";
      return;
    case Value::Type::Bool:
      out += v.AsBool() ? "true" : "false";
      return;
    case Value::Type::Number:
      out += base::FormatFloatG(v.AsNumber());
      return;
    case Value::Type::String:
      out += base::Quote(v.AsString());
      return;
    case Value::Type::Bytes: {
      out += "bytes(";
      static constexpr char hex[] = "0123456789abcdef";
      for (unsigned char c : v.AsBytes()) {
        out.push_back(hex[c >> 4]);
        out.push_back(hex[c & 15]);
      }
      out += ")";
      return;
    }
    case Value::Type::List: {
      out += "[";
      bool first = true;
      for (const Value& item : v.Items()) {
        if (!first) out += ",";
        first = false;
        dumpTo(out, item);
      }
      out += "]";
      return;
    }
    case Value::Type::Map: {
      out += "{";
      bool first = true;
      for (const Value::Member& m : v.Members()) {
        if (!first) out += ",";
        first = false;
        out += m.key;
        out += ":";
        dumpTo(out, m.value);
      }
      out += "}";
      return;
    }
  }
}

// null, true, 1.5, "text", bytes(0aff), [1,2], {key:value,...}.
inline std::string Dump(const Value& v) {
  std::string out;
  dumpTo(out, v);
  return out;
}

// ---- compression ----

// Raw DEFLATE (zlibWrapped false) or a zlib stream of data. Level 0 stores the bytes as they
// are, in stored blocks.
inline std::string Deflate(std::string_view data, bool zlibWrapped = false, int level = Z_BEST_SPEED) {
  z_stream s{};
  if (deflateInit2(&s, level, Z_DEFLATED, zlibWrapped ? 15 : -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
    throw std::runtime_error("deflateInit2");
  }
  std::string out(deflateBound(&s, data.size()), '\0');
  s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  s.avail_in = static_cast<uInt>(data.size());
  s.next_out = reinterpret_cast<Bytef*>(out.data());
  s.avail_out = static_cast<uInt>(out.size());
  int rc = deflate(&s, Z_FINISH);
  out.resize(s.total_out);
  deflateEnd(&s);
  if (rc != Z_STREAM_END) throw std::runtime_error("deflate");
  return out;
}

// Raw DEFLATE (or a zlib stream) of n zero bytes, built without compressing them all: one
// fully flushed block stream of 1 MiB of zeros, repeated, then the rest and the final block.
inline std::string DeflateZeros(uint64_t n, bool zlibWrapped = false) {
  const std::string zeros(1 << 20, '\0');
  auto piece = [&zeros](size_t size, int flush) {
    z_stream s{};
    if (deflateInit2(&s, Z_BEST_SPEED, Z_DEFLATED, -15, 9, Z_RLE) != Z_OK) throw std::runtime_error("deflateInit2");
    std::string out(deflateBound(&s, size) + 64, '\0');
    s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zeros.data()));
    s.avail_in = static_cast<uInt>(size);
    s.next_out = reinterpret_cast<Bytef*>(out.data());
    s.avail_out = static_cast<uInt>(out.size());
    deflate(&s, flush);
    out.resize(s.total_out);
    deflateEnd(&s);
    return out;
  };
  std::string out;
  if (zlibWrapped) out = "\x78\x01";
  const std::string mebibyte = piece(zeros.size(), Z_FULL_FLUSH);
  for (uint64_t i = 0; i < n / zeros.size(); i++) out += mebibyte;
  out += piece(static_cast<size_t>(n % zeros.size()), Z_FINISH);
  if (zlibWrapped) {
    // Adler-32 of zeros: the sum stays 1, the sum of sums is n.
    uint32_t adler = static_cast<uint32_t>(n % 65521) << 16 | 1;
    for (int i = 3; i >= 0; i--) out.push_back(static_cast<char>(adler >> (8 * i)));
  }
  return out;
}

// One zstd frame of data.
// With its content checksum, so that damage is always seen.
inline std::string Zstd(std::string_view data) {
  ZSTD_CCtx* c = ZSTD_createCCtx();
  ZSTD_CCtx_setParameter(c, ZSTD_c_checksumFlag, 1);
  std::string out(ZSTD_compressBound(data.size()), '\0');
  size_t n = ZSTD_compress2(c, out.data(), out.size(), data.data(), data.size());
  ZSTD_freeCCtx(c);
  if (ZSTD_isError(n)) throw std::runtime_error("zstd");
  out.resize(n);
  return out;
}

// One zstd frame of n zero bytes, compressed piece by piece; windowLog 0 keeps the default.
inline std::string ZstdZeros(uint64_t n, int windowLog = 0) {
  ZSTD_CCtx* c = ZSTD_createCCtx();
  ZSTD_CCtx_setParameter(c, ZSTD_c_compressionLevel, 3);
  if (windowLog != 0) ZSTD_CCtx_setParameter(c, ZSTD_c_windowLog, windowLog);
  const std::string zeros(1 << 20, '\0');
  std::string out;
  char buf[1 << 16];
  for (;;) {
    size_t piece = static_cast<size_t>(std::min<uint64_t>(n, zeros.size()));
    n -= piece;
    ZSTD_inBuffer in{zeros.data(), piece, 0};
    ZSTD_EndDirective mode = n == 0 ? ZSTD_e_end : ZSTD_e_continue;
    size_t left;
    do {
      ZSTD_outBuffer ob{buf, sizeof buf, 0};
      left = ZSTD_compressStream2(c, &ob, &in, mode);
      if (ZSTD_isError(left)) throw std::runtime_error("zstd");
      out.append(buf, ob.pos);
    } while (mode == ZSTD_e_end ? left != 0 : in.pos < in.size);
    if (n == 0) break;
  }
  ZSTD_freeCCtx(c);
  return out;
}

// ---- canvas container ----

inline void appendUint32(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; i++) out.push_back(static_cast<char>(v >> (8 * i)));
}

// The container: magic, version, then each chunk as its 32-bit length and bytes.
inline std::string Canvas(const std::vector<std::string>& chunks, std::string_view magic = "fig-kiwi",
                          uint32_t version = 48) {
  std::string out(magic);
  appendUint32(out, version);
  for (const std::string& c : chunks) {
    appendUint32(out, static_cast<uint32_t>(c.size()));
    out += c;
  }
  return out;
}

// A canvas of this schema and message, both chunks raw DEFLATE.
inline std::string CanvasOf(const KiwiSchema& schema, const Tree& message, std::string_view root = "Message") {
  return Canvas({Deflate(schema.Encode()), Deflate(schema.EncodeMessage(root, message))});
}

// A small Figma-like schema: a Message of node changes and blobs, with guids, parents,
// transforms and paints. Tests extend it with the fields they need.
inline KiwiSchema FigmaLikeSchema() {
  KiwiSchema s;
  s.Enum("MessageType", {{"JOIN_START", 0}, {"NODE_CHANGES", 1}})
      .Enum("NodeType", {{"NONE", 0}, {"DOCUMENT", 1}, {"CANVAS", 2}, {"GROUP", 3}, {"FRAME", 4},
                         {"RECTANGLE", 5}, {"ELLIPSE", 6}, {"TEXT", 7}, {"VECTOR", 8}, {"INSTANCE", 9}})
      .Enum("PaintType", {{"SOLID", 0}, {"GRADIENT_LINEAR", 1}, {"GRADIENT_RADIAL", 2}, {"IMAGE", 5}})
      .Enum("BlendMode", {{"PASS_THROUGH", 0}, {"NORMAL", 1}, {"MULTIPLY", 3}})
      .Struct("GUID", {{"sessionID", "uint"}, {"localID", "uint"}})
      .Struct("Color", {{"r", "float"}, {"g", "float"}, {"b", "float"}, {"a", "float"}})
      .Struct("Vector", {{"x", "float"}, {"y", "float"}})
      .Struct("Matrix", {{"m00", "float"}, {"m01", "float"}, {"m02", "float"},
                         {"m10", "float"}, {"m11", "float"}, {"m12", "float"}})
      .Message("ParentIndex", {{"guid", "GUID", 1}, {"position", "string", 2}})
      .Message("ColorStop", {{"color", "Color", 1}, {"position", "float", 2}})
      .Message("Paint", {{"type", "PaintType", 1}, {"color", "Color", 2}, {"opacity", "float", 3},
                         {"visible", "bool", 4}, {"blendMode", "BlendMode", 5}, {"stops", "ColorStop[]", 6},
                         {"transform", "Matrix", 7}, {"image", "Image", 8}})
      .Message("Image", {{"hash", "byte[]", 1}, {"name", "string", 2}})
      .Message("TextData", {{"characters", "string", 1}, {"lines", "uint[]", 2}})
      .Message("NodeChange", {{"guid", "GUID", 1}, {"parentIndex", "ParentIndex", 2}, {"type", "NodeType", 3},
                              {"name", "string", 4}, {"visible", "bool", 5}, {"opacity", "float", 6},
                              {"size", "Vector", 7}, {"transform", "Matrix", 8}, {"fillPaints", "Paint[]", 9},
                              {"strokePaints", "Paint[]", 10}, {"strokeWeight", "float", 11},
                              {"cornerRadius", "float", 12}, {"textData", "TextData", 13},
                              {"vectorNetworkBlob", "uint", 14}})
      .Message("Blob", {{"bytes", "byte[]", 1}})
      .Message("Message", {{"type", "MessageType", 1}, {"sessionID", "uint", 2}, {"nodeChanges", "NodeChange[]", 3},
                           {"blobs", "Blob[]", 4}});
  return s;
}

// ---- ZIP writer ----

// One archive entry as it is written: data holds the stored bytes (compressed for method 8),
// size the declared uncompressed size, which need not be the truth.
struct ZipEntry {
  std::string name;
  std::string data;
  uint16_t method = 0;
  uint32_t crc = 0;
  uint32_t size = 0;
  uint16_t madeBy = (3 << 8) | 20;  // Unix, version 2.0
  uint32_t externalAttrs = 0100644u << 16;
};

inline uint32_t Crc32(std::string_view data) {
  return static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
}

inline ZipEntry StoredEntry(std::string name, std::string content) {
  ZipEntry e;
  e.name = std::move(name);
  e.crc = Crc32(content);
  e.size = static_cast<uint32_t>(content.size());
  e.data = std::move(content);
  return e;
}

inline ZipEntry DeflatedEntry(std::string name, std::string_view content) {
  ZipEntry e{.name = std::move(name), .data = Deflate(content), .method = 8};
  e.crc = Crc32(content);
  e.size = static_cast<uint32_t>(content.size());
  return e;
}

// An entry of n zeros, deflated, with its true CRC and size (change size to lie).
inline ZipEntry DeflatedZerosEntry(std::string name, uint64_t n) {
  ZipEntry e{.name = std::move(name), .data = DeflateZeros(n), .method = 8};
  const std::string zeros(1 << 20, '\0');
  uLong crc = crc32(0, nullptr, 0);
  for (uint64_t left = n; left > 0;) {
    size_t piece = static_cast<size_t>(std::min<uint64_t>(left, zeros.size()));
    crc = crc32(crc, reinterpret_cast<const Bytef*>(zeros.data()), static_cast<uInt>(piece));
    left -= piece;
  }
  e.crc = static_cast<uint32_t>(crc);
  e.size = static_cast<uint32_t>(n);
  return e;
}

// A directory entry: the name should end in "/".
inline ZipEntry DirectoryEntry(std::string name) {
  ZipEntry e;
  e.name = std::move(name);
  e.externalAttrs = (040755u << 16) | 0x10;
  return e;
}

inline void appendUint16(std::string& out, uint16_t v) {
  out.push_back(static_cast<char>(v & 0xff));
  out.push_back(static_cast<char>(v >> 8));
}

// The archive: local headers and data in order, then the central directory. No ZIP64.
inline std::string Zip(const std::vector<ZipEntry>& entries) {
  std::string out;
  std::vector<uint32_t> offsets;
  for (const ZipEntry& e : entries) {
    offsets.push_back(static_cast<uint32_t>(out.size()));
    appendUint32(out, 0x04034b50);
    appendUint16(out, 20);        // version needed
    appendUint16(out, 0);         // flags
    appendUint16(out, e.method);
    appendUint16(out, 0);         // time
    appendUint16(out, 0x21);      // date
    appendUint32(out, e.crc);
    appendUint32(out, static_cast<uint32_t>(e.data.size()));
    appendUint32(out, e.size);
    appendUint16(out, static_cast<uint16_t>(e.name.size()));
    appendUint16(out, 0);         // extra length
    out += e.name;
    out += e.data;
  }
  const uint32_t cdStart = static_cast<uint32_t>(out.size());
  for (size_t i = 0; i < entries.size(); i++) {
    const ZipEntry& e = entries[i];
    appendUint32(out, 0x02014b50);
    appendUint16(out, e.madeBy);
    appendUint16(out, 20);
    appendUint16(out, 0);
    appendUint16(out, e.method);
    appendUint16(out, 0);
    appendUint16(out, 0x21);
    appendUint32(out, e.crc);
    appendUint32(out, static_cast<uint32_t>(e.data.size()));
    appendUint32(out, e.size);
    appendUint16(out, static_cast<uint16_t>(e.name.size()));
    appendUint16(out, 0);         // extra length
    appendUint16(out, 0);         // comment length
    appendUint16(out, 0);         // disk
    appendUint16(out, 0);         // internal attributes
    appendUint32(out, e.externalAttrs);
    appendUint32(out, offsets[i]);
    out += e.name;
  }
  const uint32_t cdSize = static_cast<uint32_t>(out.size()) - cdStart;
  const uint16_t count = static_cast<uint16_t>(std::min<size_t>(entries.size(), 0xffff));
  if (entries.size() >= 0xffff) {
    // Too many entries for the classic record: a ZIP64 end record and its locator carry them.
    const uint64_t end64 = out.size();
    auto append64 = [&out](uint64_t v) {
      appendUint32(out, static_cast<uint32_t>(v));
      appendUint32(out, static_cast<uint32_t>(v >> 32));
    };
    appendUint32(out, 0x06064b50);
    append64(44);
    appendUint16(out, 45);
    appendUint16(out, 45);
    appendUint32(out, 0);
    appendUint32(out, 0);
    append64(entries.size());
    append64(entries.size());
    append64(cdSize);
    append64(cdStart);
    appendUint32(out, 0x07064b50);
    appendUint32(out, 0);
    append64(end64);
    appendUint32(out, 1);
  }
  appendUint32(out, 0x06054b50);
  appendUint16(out, 0);
  appendUint16(out, 0);
  appendUint16(out, count);
  appendUint16(out, count);
  appendUint32(out, cdSize);
  appendUint32(out, cdStart);
  appendUint16(out, 0);
  return out;
}

}  // namespace vantle::figma::testing
