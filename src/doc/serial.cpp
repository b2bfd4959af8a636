#include "doc/serial.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <vector>

#include "json/write.h"

namespace vantle::doc {

namespace {

// Records (typed answers, values built by the script bridge) keep their members in insertion
// order, which the writer follows; the compact form wants every object sorted.
bool HasRecord(const json::Value& v) {
  if (v.IsObject()) {
    if (v.IsRecord()) return true;
    for (const json::Member& m : v.Members()) {
      if (m.second.IsObject() || m.second.IsArray()) {
        if (HasRecord(m.second)) return true;
      }
    }
  } else if (v.IsArray()) {
    for (const json::Value& e : v.Items()) {
      if ((e.IsObject() || e.IsArray()) && HasRecord(e)) return true;
    }
  }
  return false;
}

// v with every object, records included, made a generic (sorted) object.
json::Value Sorted(const json::Value& v) {
  if (v.IsObject()) {
    std::vector<json::Member> members;
    members.reserve(v.Size());
    for (const json::Member& m : v.Members()) members.emplace_back(m.first, Sorted(m.second));
    return json::Value::Object(std::move(members));
  }
  if (v.IsArray()) {
    std::vector<json::Value> items;
    items.reserve(v.Size());
    for (const json::Value& e : v.Items()) items.push_back(Sorted(e));
    return json::Value::Array(std::move(items));
  }
  return v;
}

}  // namespace

base::Result<std::string> CompactJSON(const json::Value& root) {
  if (!HasRecord(root)) return json::Write(root);
  return json::Write(Sorted(root));
}

namespace {

// An output buffer written through a raw cursor: documents are megabytes of small tokens, and
// a capacity check per token is all the bookkeeping they can afford. Unlike a string's, its
// room is not zeroed first.
class Out {
 public:
  explicit Out(size_t cap) : buf_(new char[cap]), cap_(cap) {}
  // Makes room for n more bytes.
  void reserve(size_t n) {
    if (cap_ - used_ < n) [[unlikely]] grow(n);
  }
  void put(char c) { buf_[used_++] = c; }
  void put(const char* p, size_t n) {
    std::memcpy(buf_.get() + used_, p, n);
    used_ += n;
  }
  std::string take() const { return std::string(buf_.get(), used_); }

 private:
  [[gnu::noinline]] void grow(size_t n) {
    const size_t cap = std::max(cap_ * 2, used_ + n);
    std::unique_ptr<char[]> bigger(new char[cap]);
    std::memcpy(bigger.get(), buf_.get(), used_);
    buf_ = std::move(bigger);
    cap_ = cap;
  }
  std::unique_ptr<char[]> buf_;
  size_t cap_;
  size_t used_ = 0;
};

}  // namespace

std::string IndentJSON(std::string_view compact) {
  Out out(compact.size() * 3 + 64);
  const char* p = compact.data();
  const char* const end = p + compact.size();
  size_t depth = 0;
  // A line break and the indentation of any depth, as one slice of a prepared line.
  std::string line = "\n" + std::string(64, ' ');
  auto newline = [&] {
    const size_t n = 1 + depth * 2;
    if (line.size() < n) line.resize(n * 2, ' ');
    out.reserve(n + 2);
    out.put(line.data(), n);
  };
  while (p < end) {
    switch (*p) {
      case '"': {
        // The closing quote is the first one not escaped by an odd run of backslashes.
        const char* q = p + 1;
        for (;;) {
          q = static_cast<const char*>(std::memchr(q, '"', static_cast<size_t>(end - q)));
          if (q == nullptr) {
            q = end - 1;  // not valid JSON: copy the rest as it is
            break;
          }
          const char* b = q;
          while (b > p + 1 && b[-1] == '\\') --b;
          if ((q - b) % 2 == 0) break;
          ++q;
        }
        const size_t n = static_cast<size_t>(q + 1 - p);
        out.reserve(n);
        out.put(p, n);
        p = q + 1;
        break;
      }
      case '{':
      case '[':
        out.reserve(2);
        if (p + 1 < end && (p[1] == '}' || p[1] == ']')) {
          out.put(p, 2);  // an empty container stays on its line
          p += 2;
        } else {
          out.put(*p++);
          ++depth;
          newline();
        }
        break;
      case '}':
      case ']':
        if (depth > 0) --depth;
        newline();
        out.put(*p++);
        break;
      case ',':
        out.reserve(1);
        out.put(*p++);
        newline();
        break;
      case ':':
        out.reserve(2);
        out.put(": ", 2);
        ++p;
        break;
      default: {
        // A number or a literal runs to the next structural byte.
        const char* q = p;
        while (q < end && *q != ',' && *q != '}' && *q != ']') ++q;
        const size_t n = static_cast<size_t>(q - p);
        out.reserve(n);
        out.put(p, n);
        p = q;
      }
    }
  }
  return out.take();
}

}  // namespace vantle::doc
