#include "doc/serial.h"

#include <algorithm>
#include <optional>
#include <cstddef>
#include <cstring>
#include <memory>
#include <vector>

#include "base/work_pool.h"
#include "json/write.h"

namespace vantle::doc {

base::Result<std::string> CompactJSON(const json::Value& root) {
  auto cut = SerialForms(root);
  if (!cut) return base::Fail(cut.error());
  return std::move(cut->bytes);
}

namespace {

std::string IndentPiece(std::string_view compact, size_t depth);

// The compact text of one subtree. Records (typed answers, values built by the script bridge)
// keep their members in insertion order; the compact form wants every object sorted.
base::Result<std::string> Compact(const json::Value& v) {
  return json::Write(v, {.sortRecords = true});
}

// Workers to help the calling thread with this many pieces: about one per four pieces, three
// at the most.
size_t Helpers(size_t pieces) { return std::clamp<size_t>(pieces / 4, 1, 4) - 1; }

// The compact text laid out as a sequence of pieces: text written here (the members around the
// node lists of the root and of its children) and whole subtrees written side by side later.
class Splitter {
 public:
  struct Piece {
    std::string text = {};
    std::string indented = {};
    const json::Value* subtree = nullptr;  // written later when set
    size_t depth = 0;                      // containers open where the piece begins
    std::optional<base::Error> error = {};
  };

  // Lays out root; the root's "children" and their "children" are cut into subtrees.
  void Lay(const json::Value& root) {
    open(0);
    if (root.IsObject() && !root.IsRecord()) {
      object(root, 0, 2);
    } else {
      subtree(root, 0);
    }
  }

  base::Result<CompactText> Finish(bool withFileForm) {
    std::vector<size_t> later;
    for (size_t i = 0; i < pieces_.size(); ++i) {
      if (pieces_[i].subtree) later.push_back(i);
    }
    base::WorkPool::Shared().ParallelFor(later.size(), Helpers(later.size()), [&](size_t k) {
      Piece& p = pieces_[later[k]];
      auto text = Compact(*p.subtree);
      if (text) {
        p.text = std::move(*text);
        if (withFileForm) p.indented = IndentPiece(p.text, p.depth);
      } else {
        p.error = text.error();
      }
    });
    CompactText out;
    size_t total = 0;
    for (const Piece& p : pieces_) {
      if (p.error) return base::Fail(*p.error);  // the first failure in document order
      total += p.text.size();
    }
    out.bytes.reserve(total);
    for (const Piece& p : pieces_) out.bytes += p.text;
    if (withFileForm) {
      out.fileParts.reserve(pieces_.size());
      for (Piece& p : pieces_) {
        if (!p.subtree) p.indented = IndentPiece(p.text, p.depth);
        if (!p.indented.empty()) out.fileParts.push_back(std::move(p.indented));
      }
    }
    return out;
  }

 private:
  void open(size_t depth) { pieces_.push_back(Piece{.depth = depth}); }
  std::string& text() { return pieces_.back().text; }
  bool failed() const { return stopped_; }

  void subtree(const json::Value& v, size_t depth) {
    if (!v.IsObject() && !v.IsArray()) {
      scalar(v);
      return;
    }
    pieces_.push_back(Piece{.subtree = &v, .depth = depth});
    open(depth);
  }

  void scalar(const json::Value& v) {
    if (auto st = json::Append(text(), v); !st) {
      // Nothing after this is laid out: a subtree before it may still hold an earlier failure.
      pieces_.back().error = st.error();
      stopped_ = true;
    }
  }

  // A generic object at depth; when levels > 0 its "children" list is cut into subtrees, and
  // (levels > 1) children that are generic objects with lists of their own are cut again.
  void object(const json::Value& v, size_t depth, int levels) {
    const std::vector<json::Member>& members = v.Members();
    if (members.empty()) {
      text() += "{}";
      return;
    }
    text() += '{';
    bool first = true;
    for (const json::Member& m : members) {
      if (!first) text() += ',';
      first = false;
      json::AppendString(text(), m.first);
      text() += ':';
      const json::Value& value = m.second;
      if (levels > 0 && m.first == "children" && value.IsArray() && !value.Items().empty()) {
        text() += '[';
        bool firstItem = true;
        for (const json::Value& item : value.Items()) {
          if (!firstItem) text() += ',';
          firstItem = false;
          if (levels > 1 && item.IsObject() && !item.IsRecord() && item.Size() > 0) {
            object(item, depth + 2, levels - 1);
          } else {
            subtree(item, depth + 2);
          }
          if (failed()) return;
        }
        text() += ']';
      } else {
        subtree(value, depth + 1);
      }
      if (failed()) return;
    }
    text() += '}';
  }

  std::vector<Piece> pieces_;
  bool stopped_ = false;
};

}  // namespace

base::Result<CompactText> SerialForms(const json::Value& root, bool withFileForm) {
  Splitter s;
  s.Lay(root);
  return s.Finish(withFileForm);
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

namespace {

// Indents one stretch of compact JSON that begins with `depth` containers open and never
// inside a string or a number.
std::string IndentPiece(std::string_view compact, size_t depth) {
  Out out(compact.size() * 3 + 64);
  const char* p = compact.data();
  const char* const end = p + compact.size();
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

}  // namespace

std::string IndentJSON(std::string_view compact) { return IndentPiece(compact, 0); }

}  // namespace vantle::doc
