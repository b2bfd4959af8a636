// The .fig archive: a ZIP read from memory through libzip. Entries are walked by index, so
// entries that share a name are all seen and the last one wins.
#include <zip.h>

#include <memory>
#include <optional>
#include <string>

#include "figma/file.h"
#include "figma/inflate.h"

namespace vantle::figma {

namespace {

constexpr std::string_view canvasEntry = "canvas.fig";
constexpr std::string_view metaEntry = "meta.json";
constexpr std::string_view imagesPrefix = "images/";

// Creator systems of the ZIP "version made by" field whose external attributes are read.
constexpr uint8_t creatorFAT = 0, creatorUnix = 3, creatorNTFS = 11, creatorVFAT = 14, creatorMacOSX = 19;

base::Error tooLarge() { return base::Error("figma: archive is too large"); }

struct archiveCloser {
  void operator()(zip_t* za) const { zip_discard(za); }
};
struct entryCloser {
  void operator()(zip_file_t* zf) const { zip_fclose(zf); }
};

// A directory: a name ending in "/", or external attributes that say so.
bool isDirectory(zip_t* za, zip_uint64_t index, std::string_view name) {
  if (name.ends_with('/')) return true;
  zip_uint8_t opsys = 0;
  zip_uint32_t attributes = 0;
  if (zip_file_get_external_attributes(za, index, 0, &opsys, &attributes) != 0) return false;
  switch (opsys) {
    case creatorUnix:
    case creatorMacOSX:
      return ((attributes >> 16) & 0170000) == 0040000;
    case creatorFAT:
    case creatorNTFS:
    case creatorVFAT:
      return (attributes & 0x10) != 0;
    default:
      return false;
  }
}

// The text after the last "/" once trailing "/" characters are dropped.
std::string baseName(std::string_view name) {
  while (name.ends_with('/')) name.remove_suffix(1);
  size_t slash = name.rfind('/');
  return std::string(slash == std::string_view::npos ? name : name.substr(slash + 1));
}

// Reads one entry whole, closing it on every path. allowance is what the archive may still
// yield in all.
base::Result<std::string> readEntry(zip_t* za, zip_uint64_t index, std::string_view name, size_t allowance) {
  std::unique_ptr<zip_file_t, entryCloser> zf(zip_fopen_index(za, index, 0));
  if (!zf) {
    return base::Fail(base::Wrap(fmt::format("open {}", name), base::Error(zip_error_strerror(zip_get_error(za)))));
  }
  zip_file_t* file = zf.get();
  return readLimited(
      [file](char* buf, size_t n) -> base::Result<size_t> {
        zip_int64_t got = zip_fread(file, buf, n);
        if (got < 0) return base::Fail(zip_error_strerror(zip_file_get_error(file)));
        return static_cast<size_t>(got);
      },
      name, allowance);
}

}  // namespace

base::Result<File> parseArchive(std::string_view data) {
  // libzip takes an empty input for an empty archive; it is no archive at all.
  if (data.empty()) return base::Fail(ErrNotFigma);
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* source = zip_source_buffer_create(data.data(), data.size(), 0, &error);
  if (source == nullptr) {
    zip_error_fini(&error);
    return base::Fail(ErrNotFigma);
  }
  std::unique_ptr<zip_t, archiveCloser> za(zip_open_from_source(source, ZIP_RDONLY, &error));
  zip_error_fini(&error);
  if (!za) {
    zip_source_free(source);
    return base::Fail(ErrNotFigma);
  }

  zip_int64_t count = zip_get_num_entries(za.get(), 0);
  if (count < 0 || static_cast<zip_uint64_t>(count) > maxArchiveEntries) return base::Fail(tooLarge());

  std::optional<std::string> canvas;
  std::string fileName;
  std::map<std::string, std::string> images;
  uint64_t declared = 0;
  uint64_t read = 0;
  for (zip_uint64_t i = 0; i < static_cast<zip_uint64_t>(count); i++) {
    const char* raw = zip_get_name(za.get(), i, ZIP_FL_ENC_RAW);
    std::string_view name = raw != nullptr ? raw : "";
    if (isDirectory(za.get(), i, name)) continue;

    zip_stat_t st;
    zip_stat_init(&st);
    uint64_t size = 0;
    if (zip_stat_index(za.get(), i, 0, &st) == 0 && (st.valid & ZIP_STAT_SIZE) != 0) size = st.size;
    declared += size;
    if (size > maxInflated || declared > maxArchiveTotal) return base::Fail(tooLarge());

    std::string* into = nullptr;
    std::string metaText;
    std::string image;
    if (name == canvasEntry) {
      into = &canvas.emplace();
    } else if (name == metaEntry) {
      into = &metaText;
    } else if (name.starts_with(imagesPrefix)) {
      into = &image;
    } else {
      continue;
    }
    auto bytes = readEntry(za.get(), i, name, maxArchiveTotal - read);
    if (!bytes) return base::Fail(bytes.error());
    read += bytes->size();
    *into = std::move(*bytes);
    if (name == metaEntry) {
      fileName = metaFileName(metaText);
    } else if (into == &image) {
      images[baseName(name)] = std::move(image);
    }
  }
  za.reset();

  if (!canvas) return base::Fail(base::Errorw(ErrNotFigma, "{}: the archive has no canvas.fig", ErrNotFigma));
  auto file = parseCanvas(*canvas, std::move(images));
  if (!file) return file;
  file->Name = std::move(fileName);
  return file;
}

}  // namespace vantle::figma
