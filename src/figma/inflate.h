// Decompression of canvas chunks and bounded reading of archive entries. Every read stops a
// little past its limit, so a small input that promises gigabytes costs at most the limit.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "base/error.h"

namespace vantle::figma {

// The most bytes one archive entry or one decompressed chunk may yield, and the largest size
// one archive entry may declare.
inline constexpr size_t maxInflated = 536870912;  // 512 MiB
// The most that all archive entries may declare together, and also the most that may actually
// be read from them together (declared sizes can lie).
inline constexpr size_t maxArchiveTotal = 1073741824;  // 1 GiB
// The most entries, directories included, that an archive may hold.
inline constexpr size_t maxArchiveEntries = 100000;
// The zstd frame magic.
inline constexpr std::array<unsigned char, 4> zstdMagic = {0x28, 0xB5, 0x2F, 0xFD};
// The largest zstd window accepted (2^27 bytes): a frame asking for more is refused rather
// than given the memory.
inline constexpr int zstdWindowLogMax = 27;

// A source of bytes: fills up to n bytes of buf and returns how many it wrote, 0 at the end.
using byteSource = std::function<base::Result<size_t>(char* buf, size_t n)>;

// Reads source to its end, but never more than one byte past the limit. A read error gives
// "read <name>: <cause>"; more than maxInflated bytes give "figma: <name> is too large". With an
// allowance (what an archive may still yield in all), more than that gives "figma: archive is
// too large".
base::Result<std::string> readLimited(const byteSource& source, std::string_view name,
                                      size_t allowance = SIZE_MAX);

// Decompresses one canvas chunk: zstd when it begins with the zstd magic, else raw DEFLATE,
// else zlib; "figma: unknown chunk compression" when it is none of them.
base::Result<std::string> inflate(std::string_view chunk);

}  // namespace vantle::figma
