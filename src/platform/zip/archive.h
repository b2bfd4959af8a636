// A ZIP archive read from memory through libzip. Entries are taken by index in archive order;
// each is classified from its name and the Unix mode in its external attributes, so callers can
// pass over folders, symbolic links and special files without ever creating one. An entry's
// declared size is only a claim: Read always stops at the caller's bound, whatever the entry
// decompresses to.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "base/error.h"

namespace vantle::zip {

enum class Kind {
  kFile,     // a regular file
  kFolder,   // a name ending in "/", or a folder mode
  kLink,     // a symbolic link (Unix mode)
  kSpecial,  // a device, FIFO or socket (Unix mode)
};

struct EntryInfo {
  std::string name;   // the raw name as stored
  Kind kind = Kind::kFile;
  uint64_t size = 0;  // the declared uncompressed size
};

class Archive {
 public:
  // Opens bytes as an archive; bytes must outlive the archive. Empty input is no archive.
  // Error: libzip's description ("Not a zip archive").
  static base::Result<Archive> Open(std::string_view bytes);

  Archive(Archive&&) noexcept;
  Archive& operator=(Archive&&) noexcept;
  ~Archive();

  // Number of entries.
  size_t Size() const;
  // The entry at index (0 ≤ index < Size()).
  base::Result<EntryInfo> Entry(size_t index) const;
  // At most max bytes of the entry's contents. An entry that ends within the bound is checked
  // against its CRC; an encrypted entry fails as unreadable. Errors: libzip's description.
  base::Result<std::string> Read(size_t index, size_t max) const;

 private:
  struct Impl;
  explicit Archive(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace vantle::zip
