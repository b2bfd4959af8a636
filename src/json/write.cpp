#include "json/write.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "base/utf8.h"

namespace vantle::json {
namespace {

namespace utf8 = base::utf8;

constexpr char kHex[] = "0123456789abcdef";

// ASCII bytes written as they are; the others are escaped.
constexpr auto kSafe = [] {
  struct Table {
    bool at[128] = {};
  } t;
  for (int c = 0x20; c < 0x80; ++c) {
    t.at[c] = c != '"' && c != '\\' && c != '<' && c != '>' && c != '&';
  }
  return t;
}();

inline bool IsSafe(char c) {
  const auto u = static_cast<unsigned char>(c);
  return u < 0x80 && kSafe.at[u];
}

// Output into a string grown in large steps and written through a raw cursor; the string is
// cut to the written length when the writer is done.
class Buffer {
 public:
  explicit Buffer(std::string& out) : out_(out), len_(out.size()) {}
  Buffer(const Buffer&) = delete;
  Buffer& operator=(const Buffer&) = delete;
  ~Buffer() { out_.resize(len_); }

  // Room for n more bytes; the cursor to write them at. Advance with Commit.
  char* Reserve(size_t n) {
    // Grown by what is asked and a little more, not doubled: the text may already be long when
    // this writer starts to append to it, and doubling its length would set all of that anew
    // on every call. The string doubles its own capacity, so growing stays amortised.
    if (out_.size() - len_ < n) out_.resize(len_ + n + 256);
    return out_.data() + len_;
  }
  void Commit(char* end) { len_ = static_cast<size_t>(end - out_.data()); }

  void Put(char c) {
    char* w = Reserve(1);
    *w = c;
    Commit(w + 1);
  }
  void Put(std::string_view s) {
    char* w = Reserve(s.size());
    std::memcpy(w, s.data(), s.size());
    Commit(w + s.size());
  }

  size_t size() const { return len_; }
  void Truncate(size_t n) { len_ = n; }

 private:
  std::string& out_;
  size_t len_;
};

// Writes s quoted at w, which has room for 2 + 6 * s.size() bytes; returns the end.
char* QuoteInto(char* w, std::string_view s) {
  *w++ = '"';
  const char* p = s.data();
  const char* const end = p + s.size();
  while (p < end) {
    const char* run = p;
    while (p < end && IsSafe(*p)) ++p;
    std::memcpy(w, run, static_cast<size_t>(p - run));
    w += p - run;
    if (p == end) break;
    const unsigned char c = static_cast<unsigned char>(*p);
    if (c < 0x80) {
      *w++ = '\\';
      switch (c) {
        case '"':
        case '\\':
          *w++ = static_cast<char>(c);
          break;
        case '\b':
          *w++ = 'b';
          break;
        case '\f':
          *w++ = 'f';
          break;
        case '\n':
          *w++ = 'n';
          break;
        case '\r':
          *w++ = 'r';
          break;
        case '\t':
          *w++ = 't';
          break;
        default:  // other control characters, and < > & so the text is safe inside HTML
          std::memcpy(w, "u00", 3);
          w[3] = kHex[c >> 4];
          w[4] = kHex[c & 0xf];
          w += 5;
      }
      ++p;
      continue;
    }
    const utf8::Decoded d = utf8::Decode(std::string_view(p, static_cast<size_t>(end - p)));
    if (!utf8::IsValidAt(d)) {
      std::memcpy(w, "\\ufffd", 6);
      w += 6;
    } else if (d.rune == 0x2028 || d.rune == 0x2029) {
      // Line and paragraph separators end a line in JavaScript source; escape them.
      std::memcpy(w, "\\u202", 5);
      w[5] = kHex[d.rune & 0xf];
      w += 6;
    } else {
      std::memcpy(w, p, d.size);
      w += d.size;
    }
    p += d.size;
  }
  *w++ = '"';
  return w;
}

// Writes the shortest round-trip form of finite, non-zero d at w (room for 32 bytes).
char* NumberInto(char* w, double d) {
  if (std::fabs(d) < 9007199254740992.0) {  // below 2^53 a whole number is its own digits
    const auto i = static_cast<int64_t>(d);
    if (static_cast<double>(i) == d) return std::to_chars(w, w + 32, i).ptr;
  }
  if (d < 0) {
    *w++ = '-';
    d = -d;
  }
  // The shortest digits, from the scientific form "d.ddde±x".
  char sci[32];
  const char* sci_end = std::to_chars(sci, sci + sizeof sci, d, std::chars_format::scientific).ptr;
  char digits[20];
  int k = 0;
  const char* p = sci;
  for (; *p != 'e'; ++p) {
    if (*p != '.') digits[k++] = *p;
  }
  int exp10 = 0;
  std::from_chars(p + 1 + (p[1] == '+'), sci_end, exp10);
  const int n = exp10 + 1;  // d = 0.digits × 10^n
  if (k <= n && n <= 21) {
    std::memcpy(w, digits, static_cast<size_t>(k));
    w += k;
    std::memset(w, '0', static_cast<size_t>(n - k));
    return w + (n - k);
  }
  if (0 < n && n <= 21) {
    std::memcpy(w, digits, static_cast<size_t>(n));
    w += n;
    *w++ = '.';
    std::memcpy(w, digits + n, static_cast<size_t>(k - n));
    return w + (k - n);
  }
  if (-6 < n && n <= 0) {
    *w++ = '0';
    *w++ = '.';
    std::memset(w, '0', static_cast<size_t>(-n));
    w += -n;
    std::memcpy(w, digits, static_cast<size_t>(k));
    return w + k;
  }
  *w++ = digits[0];
  if (k > 1) {
    *w++ = '.';
    std::memcpy(w, digits + 1, static_cast<size_t>(k - 1));
    w += k - 1;
  }
  *w++ = 'e';
  *w++ = n - 1 < 0 ? '-' : '+';
  return std::to_chars(w, w + 8, std::abs(n - 1)).ptr;
}

class Writer {
 public:
  Writer(std::string& out, WriteOptions opts)
      : buf_(out), indent_(opts.indent), sortRecords_(opts.sortRecords) {}

  // False after recording the error. depth counts the containers open around v.
  bool Write(const Value& v, size_t depth) {
    switch (v.type()) {
      case Type::Null:
        buf_.Put("null");
        return true;
      case Type::Bool:
        buf_.Put(v.AsBool() ? std::string_view("true") : std::string_view("false"));
        return true;
      case Type::Number:
        return Number(v.AsNumber());
      case Type::String:
        String(v.AsString());
        return true;
      case Type::Array:
        if (!Enter(depth)) return false;
        v.PrefetchChildren();
        return Array(v.Items(), depth);
      case Type::Object:
        if (!Enter(depth)) return false;
        v.PrefetchChildren();
        if (sortRecords_ && v.IsRecord()) return SortedObject(v.Members(), depth);
        return Object(v.Members(), depth);
    }
    return true;
  }

  base::Error TakeError() { return tooDeep_ ? ErrTooDeep : base::Error(std::move(error_)); }
  Buffer& buffer() { return buf_; }

 private:
  bool Number(double d) {
    if (std::isnan(d) || std::isinf(d)) {
      error_ = std::isnan(d) ? "json: unsupported value: NaN"
               : d > 0       ? "json: unsupported value: +Inf"
                             : "json: unsupported value: -Inf";
      return false;
    }
    char* w = buf_.Reserve(32);
    if (d == 0) {
      *w++ = '0';  // negative zero included, as JavaScript's String(-0)
    } else {
      w = NumberInto(w, d);
    }
    buf_.Commit(w);
    return true;
  }

  void String(std::string_view s) {
    char* w = buf_.Reserve(2 + 6 * s.size());
    buf_.Commit(QuoteInto(w, s));
  }

  // A container at depth (counting those around it) is one more level deep: the reader refuses
  // it past kMaxDepth.
  bool Enter(size_t depth) {
    if (depth < kMaxDepth) return true;
    tooDeep_ = true;
    return false;
  }

  // Lines are broken, and indented, only inside containers up to kMaxIndentDepth levels deep.
  bool Lined(size_t depth) const { return indent_ && depth < kMaxIndentDepth; }

  // The line break before a member of the container at depth, or before its closing bracket
  // (inner false).
  void Newline(size_t depth, bool inner) {
    if (!Lined(depth)) return;
    const size_t n = 2 * (inner ? depth + 1 : depth);
    char* w = buf_.Reserve(1 + n);
    *w++ = '\n';
    std::memset(w, ' ', n);
    buf_.Commit(w + n);
  }

  std::string_view Colon(size_t depth) const {
    return Lined(depth) ? std::string_view(": ") : std::string_view(":");
  }

  bool Array(const std::vector<Value>& items, size_t depth) {
    if (items.empty()) {
      buf_.Put("[]");
      return true;
    }
    buf_.Put('[');
    for (size_t i = 0; i < items.size(); ++i) {
      if (i > 0) buf_.Put(',');
      Newline(depth, true);
      if (!Write(items[i], depth + 1)) return false;
    }
    Newline(depth, false);
    buf_.Put(']');
    return true;
  }

  bool Object(const std::vector<Member>& members, size_t depth) {
    if (members.empty()) {
      buf_.Put("{}");
      return true;
    }
    buf_.Put('{');
    for (size_t i = 0; i < members.size(); ++i) {
      if (i > 0) buf_.Put(',');
      Newline(depth, true);
      String(members[i].first);
      buf_.Put(Colon(depth));
      if (!Write(members[i].second, depth + 1)) return false;
    }
    Newline(depth, false);
    buf_.Put('}');
    return true;
  }

  bool SortedObject(const std::vector<Member>& members, size_t depth) {
    std::vector<const Member*> order;
    order.reserve(members.size());
    for (const Member& m : members) order.push_back(&m);
    std::stable_sort(order.begin(), order.end(),
                     [](const Member* a, const Member* b) { return a->first < b->first; });
    if (order.empty()) {
      buf_.Put("{}");
      return true;
    }
    buf_.Put('{');
    bool first = true;
    for (size_t i = 0; i < order.size(); ++i) {
      if (i + 1 < order.size() && order[i]->first == order[i + 1]->first) continue;  // a later one wins
      if (!first) buf_.Put(',');
      first = false;
      Newline(depth, true);
      String(order[i]->first);
      buf_.Put(Colon(depth));
      if (!Write(order[i]->second, depth + 1)) return false;
    }
    Newline(depth, false);
    buf_.Put('}');
    return true;
  }

  Buffer buf_;
  const bool indent_;
  const bool sortRecords_;
  std::string error_;
  bool tooDeep_ = false;
};

}  // namespace

base::Status Append(std::string& out, const Value& v, WriteOptions opts) {
  Writer w(out, opts);
  const size_t start = w.buffer().size();
  if (!w.Write(v, opts.depth)) {
    w.buffer().Truncate(start);
    return base::Fail(w.TakeError());
  }
  return base::Ok();
}

base::Result<std::string> Write(const Value& v, WriteOptions opts) {
  std::string out;
  TRY(Append(out, v, opts));
  return out;
}

void AppendString(std::string& out, std::string_view s) {
  // Grown by exactly what the quoted text may take, not by a Buffer's doubling: callers append
  // many small strings to one large text, and doubling it each time would copy it each time.
  const size_t len = out.size();
  out.resize(len + 2 + 6 * s.size());
  char* end = QuoteInto(out.data() + len, s);
  out.resize(static_cast<size_t>(end - out.data()));
}

}  // namespace vantle::json
