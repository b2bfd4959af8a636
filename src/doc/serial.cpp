#include "doc/serial.h"

#include <algorithm>
#include <optional>
#include <cstddef>
#include <cstring>
#include <memory>
#include <vector>

#include "base/work_pool.h"
#include <fmt/format.h>

#include "json/depth.h"
#include "json/write.h"

namespace vantle::doc {

base::Result<std::string> CompactJSON(const json::Value& root) {
  auto cut = SerialForms(root);
  if (!cut) return base::Fail(cut.error());
  return std::move(cut->bytes);
}

std::shared_ptr<const SerialCache::Piece> SerialCache::Find(const std::string& key,
                                                            const json::Value& v) const {
  auto it = pieces_.find(key);
  if (it == pieces_.end()) return nullptr;
  const json::Value& kept = it->second->subtree;
  // The very same container may have changed since its text was made: only a tree apart from
  // the kept one is compared.
  if (kept.SameAs(v) || !(kept == v)) return nullptr;
  return it->second;
}

std::shared_ptr<const SerialCache::Piece> SerialCache::CopiedFrom(
    const std::string& key, const json::Value& v, const UntouchedPieces& untouched) const {
  const json::Value* origin = untouched.OriginOf(v);
  if (origin == nullptr) return nullptr;
  auto it = pieces_.find(key);
  if (it == pieces_.end() || !it->second->subtree.SameAs(*origin)) return nullptr;
  return it->second;
}

std::shared_ptr<const SerialCache> SerialCache::MovedTo(const SerialOrigins& origins) const {
  auto out = std::make_shared<SerialCache>();
  for (const auto& [key, piece] : pieces_) {
    const json::Value* origin = origins.Of(piece->subtree);
    if (origin == nullptr) continue;
    out->pieces_.emplace(key, std::make_shared<const Piece>(
                                  Piece{.subtree = *origin, .depth = piece->depth, .texts = piece->texts}));
  }
  return out;
}

const json::Value* SerialOrigins::Of(const json::Value& copy) const {
  const void* id = copy.Identity();
  if (id == nullptr) return nullptr;
  auto it = from_.find(id);
  return it == from_.end() ? nullptr : &it->second.second;
}

namespace {

std::string IndentPiece(std::string_view compact, size_t depth);

// Where the serialisation cuts: the "children" list of an object it lays out member by member
// (while levels > 0), and, inside such a list, nodes that are generic objects with members
// (while levels > 1), laid out member by member in turn. Every other container is a piece.
bool cutsList(const json::Member& m, int levels) {
  return levels > 0 && m.first == "children" && m.second.IsArray() && !m.second.Items().empty();
}
bool cutsNode(const json::Value& item, int levels) {
  return levels > 1 && item.IsObject() && !item.IsRecord() && item.Size() > 0;
}
bool isContainer(const json::Value& v) { return v.IsObject() || v.IsArray(); }

// TraceOrigins' walk, along the cuts of SerialBuilder::object.
void traceObject(const json::Value& copy, const json::Value& source, int levels,
                 std::unordered_map<const void*, std::pair<json::Value, json::Value>>& from,
                 std::vector<const json::Value*>& traced) {
  auto add = [&](const json::Value& c, const json::Value& s) {
    if (!isContainer(c) || c.type() != s.type() || c.SameAs(s)) return;
    if (from.try_emplace(c.Identity(), c, s).second) traced.push_back(&c);
  };
  for (const json::Member& m : copy.Members()) {
    const json::Value* was = source.Find(m.first);
    if (was == nullptr) continue;
    if (!cutsList(m, levels)) {
      add(m.second, *was);
      continue;
    }
    const std::vector<json::Value>& items = m.second.Items();
    const std::vector<json::Value>& olds = was->Items();
    if (items.size() != olds.size()) continue;
    for (size_t i = 0; i < items.size(); ++i) {
      if (cutsNode(items[i], levels)) {
        traceObject(items[i], olds[i], levels - 1, from, traced);
      } else {
        add(items[i], olds[i]);
      }
    }
  }
}

// The compact text of one subtree. Records (typed answers, values built by the script bridge)
// keep their members in insertion order; the compact form wants every object sorted.
// depth counts the containers open around v: the text must stay within the reader's limit.
base::Result<std::string> Compact(const json::Value& v, size_t depth) {
  return json::Write(v, {.sortRecords = true, .depth = depth});
}

// Workers to help the calling thread with this many pieces: about one per four pieces, three
// at the most.
size_t Helpers(size_t pieces) { return std::clamp<size_t>(pieces / 4, 1, 4) - 1; }

// The id of a node, or "" for anything else.
std::string_view NodeIDOf(const json::Value& v) {
  const json::Value* id = v.IsObject() ? v.Find("id") : nullptr;
  return id != nullptr && id->IsString() ? std::string_view(id->AsString()) : std::string_view();
}

}  // namespace

// The compact text laid out as a sequence of pieces: text written here (the members around the
// node lists of the root and of its children) and whole subtrees written side by side later.
class SerialBuilder {
 public:
  SerialBuilder(bool withFileForm, const SerialCache* earlier, const UntouchedPieces* untouched)
      : withFileForm_(withFileForm), earlier_(earlier), untouched_(untouched) {}

  // Lays out root; the root's "children" and their "children" are cut into subtrees.
  void Lay(const json::Value& root) {
    open(0);
    if (root.IsObject() && !root.IsRecord()) {
      object(root, 0, 2, "");
    } else {
      subtree(root, 0, "");
    }
  }

  base::Result<CompactText> Finish() {
    std::vector<size_t> later;
    for (size_t i = 0; i < pieces_.size(); ++i) {
      if (pieces_[i].subtree) later.push_back(i);
    }
    const std::vector<size_t> toWrite = takeUnchanged(later);
    base::WorkPool::Shared().ParallelFor(toWrite.size(), Helpers(toWrite.size()), [&](size_t k) {
      write(pieces_[toWrite[k]]);
    });
    CompactText out;
    size_t total = 0;
    for (const Piece& p : pieces_) {
      if (p.error) return base::Fail(*p.error);  // the first failure in document order
      total += p.made ? p.made->texts->compact.size() : p.text.size();
    }
    out.bytes.reserve(total);
    for (const Piece& p : pieces_) out.bytes += p.made ? p.made->texts->compact : p.text;
    if (!withFileForm_) return out;

    auto kept = std::make_shared<SerialCache>();
    kept->glue_.reserve(pieces_.size() - later.size());
    for (Piece& p : pieces_) {
      if (!p.made) kept->glue_.push_back(IndentPiece(p.text, p.depth));
    }
    out.fileParts.reserve(pieces_.size());
    size_t glue = 0;
    for (Piece& p : pieces_) {
      const std::string& part = p.made ? p.made->texts->indented : kept->glue_[glue++];
      if (!part.empty()) out.fileParts.emplace_back(part);
      if (!p.made) continue;
      if (p.key.empty() || !kept->pieces_.try_emplace(std::move(p.key), p.made).second) {
        kept->unnamed_.push_back(std::move(p.made));
      }
    }
    out.kept = std::move(kept);
    return out;
  }

 private:
  struct Piece {
    std::string text = {};                 // written here, when no subtree
    const json::Value* subtree = nullptr;  // written later when set
    size_t depth = 0;                      // containers open where the piece begins
    std::string key = {};                  // what an earlier cache keeps it under; "" for none
    std::shared_ptr<const SerialCache::Piece> made = {};
    std::optional<base::Error> error = {};
  };

  // Gives the pieces copied from the earlier cache's very subtrees, at their depth and still
  // pristine, that cache's texts; the others, to be written, are returned.
  std::vector<size_t> takeUnchanged(const std::vector<size_t>& subtrees) {
    if (!withFileForm_ || earlier_ == nullptr || untouched_ == nullptr) return subtrees;
    std::vector<size_t> rest;
    for (size_t i : subtrees) {
      Piece& p = pieces_[i];
      auto hit = p.key.empty() ? nullptr : earlier_->CopiedFrom(p.key, *p.subtree, *untouched_);
      if (!hit || hit->depth != p.depth) {
        rest.push_back(i);
        continue;
      }
      auto made = std::make_shared<SerialCache::Piece>();
      made->subtree = *p.subtree;
      made->depth = p.depth;
      made->texts = hit->texts;
      p.made = std::move(made);
    }
    return rest;
  }

  // Writes a subtree piece, or takes its texts from the earlier cache.
  void write(Piece& p) const {
    // The compact form alone is written as it is; only the file form's pieces are kept.
    if (!withFileForm_) {
      auto text = Compact(*p.subtree, p.depth);
      if (text) {
        p.text = std::move(*text);
      } else {
        p.error = text.error();
      }
      return;
    }
    auto made = std::make_shared<SerialCache::Piece>();
    made->subtree = *p.subtree;
    made->depth = p.depth;
    std::shared_ptr<const SerialCache::Piece> hit =
        earlier_ && !p.key.empty() ? earlier_->Find(p.key, *p.subtree) : nullptr;
    if (hit && hit->depth == p.depth) {
      made->texts = hit->texts;
    } else {
      auto texts = std::make_shared<SerialCache::Texts>();
      if (hit) {
        texts->compact = hit->texts->compact;
      } else if (auto text = Compact(*p.subtree, p.depth)) {
        texts->compact = std::move(*text);
      } else {
        p.error = text.error();
        return;
      }
      texts->indented = IndentPiece(texts->compact, p.depth);
      made->texts = std::move(texts);
    }
    p.made = std::move(made);
  }

  void open(size_t depth) { pieces_.push_back(Piece{.depth = depth}); }
  std::string& text() { return pieces_.back().text; }
  bool failed() const { return stopped_; }

  void subtree(const json::Value& v, size_t depth, std::string key) {
    if (!v.IsObject() && !v.IsArray()) {
      scalar(v);
      return;
    }
    pieces_.push_back(Piece{.subtree = &v, .depth = depth, .key = std::move(key)});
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
  // holder names the object in the keys of its pieces: a node under a list is kept under its
  // id, any other container under its holder and member name.
  void object(const json::Value& v, size_t depth, int levels, std::string_view holder) {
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
      if (cutsList(m, levels)) {
        text() += '[';
        bool firstItem = true;
        for (const json::Value& item : value.Items()) {
          if (!firstItem) text() += ',';
          firstItem = false;
          const std::string_view id = NodeIDOf(item);
          if (cutsNode(item, levels)) {
            object(item, depth + 2, levels - 1, id);
          } else {
            subtree(item, depth + 2, id.empty() ? std::string() : fmt::format("#{}", id));
          }
          if (failed()) return;
        }
        text() += ']';
      } else {
        subtree(value, depth + 1, fmt::format("{}/{}", holder, m.first));
      }
      if (failed()) return;
    }
    text() += '}';
  }

  const bool withFileForm_;
  const SerialCache* const earlier_;
  const UntouchedPieces* const untouched_;
  std::vector<Piece> pieces_;
  bool stopped_ = false;
};

std::shared_ptr<const SerialOrigins> TraceOrigins(const json::Value& copy,
                                                  const json::Value& source,
                                                  const UntouchedPieces* marked) {
  auto out = std::make_shared<SerialOrigins>();
  // A root laid out as one piece is never kept under a key: nothing to trace.
  if (copy.IsObject() && !copy.IsRecord()) {
    std::vector<const json::Value*> traced;
    traceObject(copy, source, 2, out->from_, traced);
    // A mark says that the container has not changed since it was marked, so one made before
    // still holds: a piece taken over unchanged equals what it now stands for. Should a reader
    // have cleared it since, the piece is only compared next time instead of trusted.
    if (marked != nullptr) {
      std::erase_if(traced,
                    [marked](const json::Value* c) { return marked->OriginOf(*c) != nullptr; });
    }
    json::Value::MarkPristineEach(traced);
  }
  return out;
}

// The pristine checks walk all the pieces side by side: cold trees cost memory waits, not work.
UntouchedPieces::UntouchedPieces(const SerialOrigins& origins) {
  std::vector<const json::Value*> pieces;
  pieces.reserve(origins.from_.size());
  for (const auto& [id, pair] : origins.from_) pieces.push_back(&pair.first);
  const std::vector<bool> pristine = json::Value::PristineEach(pieces);
  size_t i = 0;
  for (const auto& [id, pair] : origins.from_) {
    if (pristine[i++]) origins_.emplace(id, pair.second);
  }
}

base::Result<CompactText> SerialForms(const json::Value& root, bool withFileForm,
                                      const SerialCache* earlier,
                                      const UntouchedPieces* untouched) {
  SerialBuilder s(withFileForm, earlier, untouched);
  s.Lay(root);
  return s.Finish();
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
// inside a string or a number. As json::Write lays it out: lines are broken only inside
// containers at most kMaxIndentDepth deep, deeper ones stay compact.
std::string IndentPiece(std::string_view compact, size_t depth) {
  Out out(compact.size() * 3 + 64);
  const char* p = compact.data();
  const char* const end = p + compact.size();
  // A line break and the indentation of any depth, as one slice of a prepared line.
  const std::string line = "\n" + std::string(2 * json::kMaxIndentDepth, ' ');
  // Inside the container that makes depth open.
  auto lined = [&] { return depth > 0 && depth <= json::kMaxIndentDepth; };
  auto newline = [&] {
    const size_t n = 1 + depth * 2;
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
          if (lined()) newline();
        }
        break;
      case '}':
      case ']': {
        const bool wasLined = lined();
        if (depth > 0) --depth;
        if (wasLined) newline();
        out.reserve(1);
        out.put(*p++);
        break;
      }
      case ',':
        out.reserve(1);
        out.put(*p++);
        if (lined()) newline();
        break;
      case ':':
        out.reserve(2);
        if (lined()) {
          out.put(": ", 2);
        } else {
          out.put(':');
        }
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
