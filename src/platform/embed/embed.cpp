/*
 * Serves files out of a fixed table by binary search over entry pointers sorted by path. A path is
 * turned into an index, and that index also picks the slot for the file's inflated bytes, so the
 * order must not change after construction. Plain files are returned as views into the table
 * itself, compressed ones as views into a buffer filled on first read. Entries are pointed to, not
 * copied, so the table must outlive the tree.
 */
#include "platform/embed/embed.h"

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace vantle::embed {

struct Tree::Inflated {
  std::once_flag once;
  std::string bytes;
};

Tree::Tree(std::span<const Entry> entries) {
  entries_.reserve(entries.size());
  for (const Entry& e : entries) entries_.push_back(&e);
  std::sort(entries_.begin(), entries_.end(),
            [](const Entry* a, const Entry* b) { return std::string_view(a->path) < b->path; });
  // A once_flag can be neither copied nor moved, so the slots sit in an array sized once.
  inflated_ = std::make_unique<Inflated[]>(entries_.size());
}

// Defined here because deleting the array needs the complete Inflated type.
Tree::~Tree() = default;

size_t Tree::index(std::string_view path) const {
  auto it = std::lower_bound(entries_.begin(), entries_.end(), path,
                             [](const Entry* e, std::string_view p) { return e->path < p; });
  // The search gives the first path not less than the wanted one, which may be a different file.
  if (it == entries_.end() || (*it)->path != path) return kNone;
  return static_cast<size_t>(it - entries_.begin());
}

const Entry* Tree::find(std::string_view path) const {
  size_t i = index(path);
  return i == kNone ? nullptr : entries_[i];
}

std::optional<std::string_view> Tree::Read(std::string_view path) const {
  size_t idx = index(path);
  if (idx == kNone) return std::nullopt;
  const Entry* e = entries_[idx];
  if (!e->compressed) return std::string_view(reinterpret_cast<const char*>(e->data), e->size);
  Inflated& inf = inflated_[idx];
  // Concurrent first readers wait until one has filled the buffer; bytes is not touched again, so
  // views of it stay valid.
  std::call_once(inf.once, [&] {
    inf.bytes.resize(e->size);
    uLongf out_len = static_cast<uLongf>(e->size);
    int rc = uncompress(reinterpret_cast<Bytef*>(inf.bytes.data()), &out_len, e->data,
                        static_cast<uLong>(e->stored_size));
    if (rc != Z_OK || out_len != e->size) {
      // The table was written by our own generator at build time, so a bad stream means a
      // corrupted binary; there is nothing sensible to serve.
      std::fprintf(stderr, "embedded file %s is corrupt (zlib %d)\n", e->path, rc);
      std::abort();
    }
  });
  return std::string_view(inf.bytes);
}

bool Tree::Exists(std::string_view path) const { return find(path) != nullptr; }

std::optional<size_t> Tree::Size(std::string_view path) const {
  const Entry* e = find(path);
  if (!e) return std::nullopt;
  return e->size;
}

bool Tree::IsDir(std::string_view path) const {
  if (path.empty()) return !entries_.empty();
  std::string prefix(path);
  if (prefix.back() != '/') prefix.push_back('/');
  // Paths with a common prefix are adjacent, so one candidate decides. "su" searches for "su/" and
  // lands on "sub/big.css", which does not start with it.
  auto it = std::lower_bound(entries_.begin(), entries_.end(), std::string_view(prefix),
                             [](const Entry* e, std::string_view p) { return e->path < p; });
  return it != entries_.end() && std::string_view((*it)->path).starts_with(prefix);
}

std::vector<std::string> Tree::List(std::string_view prefix) const {
  std::string p(prefix);
  if (!p.empty() && p.back() != '/') p.push_back('/');
  std::vector<std::string> out;
  for (const Entry* e : entries_) {
    if (std::string_view(e->path).starts_with(p)) out.emplace_back(e->path);
  }
  return out;
}

}  // namespace vantle::embed
