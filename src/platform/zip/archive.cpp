#include "platform/zip/archive.h"

#include <sys/stat.h>
#include <zip.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

#include "base/gofmt.h"

namespace vantle::zip {
namespace {

struct ArchiveCloser {
  void operator()(zip_t* za) const { zip_discard(za); }
};
struct FileCloser {
  void operator()(zip_file_t* zf) const { zip_fclose(zf); }
};

base::Error zipError(zip_error_t* err) { return base::Error(zip_error_strerror(err)); }

// The creator systems whose external attributes carry a Unix mode in their upper half, and
// those that carry MS-DOS attributes (0x10: a folder).
constexpr zip_uint8_t kUnixCreators[] = {ZIP_OPSYS_UNIX, ZIP_OPSYS_OS_X};
constexpr zip_uint8_t kDosCreators[] = {ZIP_OPSYS_DOS, ZIP_OPSYS_WINDOWS_NTFS, ZIP_OPSYS_VFAT};

Kind kindOf(zip_t* za, zip_uint64_t index, std::string_view name) {
  if (name.ends_with('/')) return Kind::kFolder;
  zip_uint8_t opsys = 0;
  zip_uint32_t attributes = 0;
  if (zip_file_get_external_attributes(za, index, 0, &opsys, &attributes) != 0) return Kind::kFile;
  if (std::ranges::find(kUnixCreators, opsys) != std::end(kUnixCreators)) {
    switch ((attributes >> 16) & S_IFMT) {
      case 0:
      case S_IFREG:
        return Kind::kFile;
      case S_IFDIR:
        return Kind::kFolder;
      case S_IFLNK:
        return Kind::kLink;
      default:
        return Kind::kSpecial;
    }
  }
  if (std::ranges::find(kDosCreators, opsys) != std::end(kDosCreators) && (attributes & 0x10) != 0) {
    return Kind::kFolder;
  }
  return Kind::kFile;
}

// Little-endian fields of the archive bytes; none when they reach past the end.
std::optional<uint64_t> field(std::string_view b, uint64_t at, int width) {
  if (at > b.size() || b.size() - at < static_cast<uint64_t>(width)) return std::nullopt;
  uint64_t v = 0;
  for (int i = width - 1; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(b[at + i]);
  return v;
}

// The names of the central directory whose end record is at eocd, as they are stored, when it
// lists exactly count entries that all lie within the bytes.
std::optional<std::vector<std::string>> namesAt(std::string_view b, uint64_t eocd, size_t count) {
  auto entries = field(b, eocd + 10, 2);
  auto offset = field(b, eocd + 16, 4);
  if (!entries || !offset) return std::nullopt;
  if (*entries == 0xFFFF || *offset == 0xFFFFFFFF) {
    // ZIP64: the locator just before the end record points at the ZIP64 end record.
    if (eocd < 20 || field(b, eocd - 20, 4) != 0x07064b50u) return std::nullopt;
    auto end64 = field(b, eocd - 20 + 8, 8);
    if (!end64 || field(b, *end64, 4) != 0x06064b50u) return std::nullopt;
    entries = field(b, *end64 + 32, 8);
    offset = field(b, *end64 + 48, 8);
    if (!entries || !offset) return std::nullopt;
  }
  if (*entries != count) return std::nullopt;
  std::vector<std::string> names;
  uint64_t at = *offset;
  for (size_t i = 0; i < count; ++i) {
    if (field(b, at, 4) != 0x02014b50u) return std::nullopt;
    auto nameLen = field(b, at + 28, 2);
    auto extraLen = field(b, at + 30, 2);
    auto commentLen = field(b, at + 32, 2);
    if (!nameLen || !extraLen || !commentLen || at + 46 > b.size() ||
        b.size() - (at + 46) < *nameLen) {
      return std::nullopt;
    }
    names.emplace_back(b.substr(at + 46, *nameLen));
    at += 46 + *nameLen + *extraLen + *commentLen;
  }
  return names;
}

// The entry names as the archive stores them. libzip hands out names as C strings and turns a
// NUL inside a name into a space, so a name it reports is not always the name stored; reading
// the central directory again shows the stored bytes. None when no end record leads to a
// directory of count entries (libzip found one its own way; its names then stand).
std::optional<std::vector<std::string>> storedNames(std::string_view b, size_t count) {
  constexpr uint64_t kEndSize = 22;
  constexpr uint64_t kMaxComment = 0xFFFF;
  if (b.size() < kEndSize) return std::nullopt;
  const uint64_t last = b.size() - kEndSize;
  const uint64_t first = last > kMaxComment ? last - kMaxComment : 0;
  for (uint64_t at = last + 1; at-- > first;) {
    if (field(b, at, 4) != 0x06054b50u) continue;
    if (auto names = namesAt(b, at, count)) return names;
  }
  return std::nullopt;
}

}  // namespace

struct Archive::Impl {
  std::unique_ptr<zip_t, ArchiveCloser> za;
  std::optional<std::vector<std::string>> stored;  // the names as stored, see storedNames
};

Archive::Archive(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Archive::Archive(Archive&&) noexcept = default;
Archive& Archive::operator=(Archive&&) noexcept = default;
Archive::~Archive() = default;

base::Result<Archive> Archive::Open(std::string_view bytes) {
  zip_error_t error;
  zip_error_init_with_code(&error, ZIP_ER_NOZIP);
  // libzip reads an empty buffer as an empty archive; it is no archive at all.
  if (bytes.empty()) {
    base::Error err = zipError(&error);
    zip_error_fini(&error);
    return base::Fail(err);
  }
  zip_error_init(&error);
  zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
  if (source == nullptr) {
    base::Error err = zipError(&error);
    zip_error_fini(&error);
    return base::Fail(err);
  }
  auto impl = std::make_unique<Impl>();
  impl->za.reset(zip_open_from_source(source, ZIP_RDONLY, &error));
  if (!impl->za) {
    zip_source_free(source);
    base::Error err = zipError(&error);
    zip_error_fini(&error);
    return base::Fail(err);
  }
  zip_error_fini(&error);
  const zip_int64_t n = zip_get_num_entries(impl->za.get(), 0);
  impl->stored = storedNames(bytes, n < 0 ? 0 : static_cast<size_t>(n));
  return Archive(std::move(impl));
}

size_t Archive::Size() const {
  const zip_int64_t n = zip_get_num_entries(impl_->za.get(), 0);
  return n < 0 ? 0 : static_cast<size_t>(n);
}

base::Result<EntryInfo> Archive::Entry(size_t index) const {
  zip_t* za = impl_->za.get();
  const char* raw = zip_get_name(za, index, ZIP_FL_ENC_RAW);
  if (raw == nullptr) return base::Fail(zipError(zip_get_error(za)));
  // A name cut or changed at a NUL is not the name the archive gives: the entry would be
  // written under a name nobody chose.
  if (impl_->stored && index < impl_->stored->size() &&
      (*impl_->stored)[index].find('\0') != std::string::npos) {
    return base::Failf("entry {}: name contains a NUL byte", base::Quote((*impl_->stored)[index]));
  }
  EntryInfo info;
  info.name = raw;
  info.kind = kindOf(za, index, info.name);
  zip_stat_t st;
  zip_stat_init(&st);
  if (zip_stat_index(za, index, 0, &st) == 0 && (st.valid & ZIP_STAT_SIZE) != 0) info.size = st.size;
  return info;
}

base::Result<std::string> Archive::Read(size_t index, size_t max) const {
  zip_t* za = impl_->za.get();
  std::unique_ptr<zip_file_t, FileCloser> zf(zip_fopen_index(za, index, 0));
  if (!zf) return base::Fail(zipError(zip_get_error(za)));
  std::string out;
  constexpr size_t kChunk = 256 * 1024;
  while (out.size() < max) {
    const size_t want = std::min(kChunk, max - out.size());
    const size_t have = out.size();
    out.resize(have + want);
    const zip_int64_t got = zip_fread(zf.get(), out.data() + have, want);
    if (got < 0) return base::Fail(zipError(zip_file_get_error(zf.get())));
    out.resize(have + static_cast<size_t>(got));
    if (got == 0) break;
  }
  return out;
}

}  // namespace vantle::zip
