// A read-only file tree compiled into the program (the web client, skills and guides, icon sets).
// The build turns a folder into a generated source holding a table of entries; large files are
// stored deflated and inflated on first access, then kept for the life of the process.
#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vantle::embed {

// One file as the generator writes it. Paths use "/" and have no leading slash.
struct Entry {
  const char* path;
  const unsigned char* data;
  size_t stored_size;  // bytes in data
  size_t size;         // bytes of the file itself
  bool compressed;     // data is a zlib stream
};

class Tree {
 public:
  explicit Tree(std::span<const Entry> entries);
  ~Tree();
  Tree(const Tree&) = delete;
  Tree& operator=(const Tree&) = delete;

  // The file's bytes, or nothing when the tree has no such file. The view stays valid for the
  // life of the tree. Thread-safe.
  std::optional<std::string_view> Read(std::string_view path) const;

  bool Exists(std::string_view path) const;
  // True when some file lies below path ("a/b" is a folder of "a/b/c.txt").
  bool IsDir(std::string_view path) const;
  // Size of the file without inflating it; nothing when missing.
  std::optional<size_t> Size(std::string_view path) const;

  // Paths of all files below prefix (a folder path, "" for all), sorted.
  std::vector<std::string> List(std::string_view prefix = "") const;

  size_t FileCount() const { return entries_.size(); }

 private:
  static constexpr size_t kNone = static_cast<size_t>(-1);
  size_t index(std::string_view path) const;
  const Entry* find(std::string_view path) const;

  std::vector<const Entry*> entries_;  // sorted by path
  struct Inflated;
  std::unique_ptr<Inflated[]> inflated_;  // parallel to entries_
};

}  // namespace vantle::embed
