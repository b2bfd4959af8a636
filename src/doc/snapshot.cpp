#include "doc/snapshot.h"

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>

#include "base/work_pool.h"

namespace vantle::doc {

namespace {

// gzip framing rather than a bare zlib stream: window bits 15, plus 16.
constexpr int kGzipWindow = 15 + 16;

// Bytes are packed as gzip members of about this size, on up to kPackThreads threads side by
// side; a gzip stream may hold any number of members, and unpacking reads them all.
constexpr size_t kMemberBytes = 128 * 1024;
constexpr size_t kPackThreads = 4;

base::Error ZlibError(const char* step, int code, const z_stream& zs) {
  return base::Errorf("{}: {}", step, zs.msg ? zs.msg : zError(code));
}

// The fastest level: a step is packed on every change, while its caller waits.
class Compressor {
 public:
  Compressor() : c_(libdeflate_alloc_compressor(1)) {}
  ~Compressor() {
    if (c_ != nullptr) libdeflate_free_compressor(c_);
  }
  Compressor(const Compressor&) = delete;
  Compressor& operator=(const Compressor&) = delete;

  // One gzip member holding bytes.
  base::Result<std::string> Member(std::string_view bytes) {
    if (c_ == nullptr) return base::Fail("gzip: out of memory");
    std::string out(libdeflate_gzip_compress_bound(c_, bytes.size()), '\0');
    const size_t n = libdeflate_gzip_compress(c_, bytes.data(), bytes.size(), out.data(), out.size());
    if (n == 0) return base::Fail("gzip: compressed data does not fit its bound");
    out.resize(n);
    return out;
  }

 private:
  libdeflate_compressor* c_;
};

// A compressor per thread, kept: making one costs more than packing a small member.
base::Result<std::string> member(std::string_view bytes) {
  thread_local Compressor c;
  return c.Member(bytes);
}

uint32_t crcOf(std::string_view bytes) {
  return static_cast<uint32_t>(libdeflate_crc32(0, bytes.data(), bytes.size()));
}

// How many bytes a and b share from their start, up to n; compared a block at a time, as
// memcmp does it far faster than a byte loop.
size_t sharedHead(const char* a, const char* b, size_t n) {
  constexpr size_t kBlock = 4096;
  size_t at = 0;
  while (at + kBlock <= n && std::memcmp(a + at, b + at, kBlock) == 0) at += kBlock;
  while (at < n && a[at] == b[at]) ++at;
  return at;
}

// How many bytes a and b (of sizes an and bn) share at their end, up to n.
size_t sharedTail(const char* a, size_t an, const char* b, size_t bn, size_t n) {
  constexpr size_t kBlock = 4096;
  size_t k = 0;
  while (k + kBlock <= n && std::memcmp(a + an - k - kBlock, b + bn - k - kBlock, kBlock) == 0) {
    k += kBlock;
  }
  while (k < n && a[an - k - 1] == b[bn - k - 1]) ++k;
  return k;
}

}  // namespace

base::Result<std::string> pack(std::string_view bytes) {
  const size_t members = std::max<size_t>(1, (bytes.size() + kMemberBytes - 1) / kMemberBytes);
  if (members == 1) {
    auto one = member(bytes);
    if (!one) return base::Fail(base::Wrap("compress snapshot", one.error()));
    return one;
  }
  std::vector<base::Result<std::string>> packed(members, std::string());
  base::WorkPool::Shared().ParallelFor(members, kPackThreads - 1, [&](size_t i) {
    packed[i] = member(bytes.substr(std::min(i * kMemberBytes, bytes.size()), kMemberBytes));
  });
  size_t total = 0;
  for (const auto& p : packed) {
    if (!p) return base::Fail(base::Wrap("compress snapshot", p.error()));
    total += p->size();
  }
  // A fresh buffer of exactly the compressed size, not one with room to spare.
  std::string out;
  out.reserve(total);
  for (const auto& p : packed) out.append(*p);
  return out;
}

base::Result<Snapshot> stepBetween(std::string_view next, std::string_view tree) {
  const size_t shared = std::min(next.size(), tree.size());
  const size_t head = sharedHead(next.data(), tree.data(), shared);
  const size_t tail = sharedTail(next.data(), next.size(), tree.data(), tree.size(), shared - head);
  Snapshot s;
  s.follows = next.size();
  s.head = head;
  s.tail = tail;
  s.packed = TRY(pack(tree.substr(head, tree.size() - head - tail)));
  s.crc = crcOf(tree);
  return s;
}

base::Result<Snapshot> wholeStep(std::string_view tree) {
  Snapshot s;
  s.packed = TRY(pack(tree));
  s.crc = crcOf(tree);
  return s;
}

base::Result<std::string> stepBack(const Snapshot& s, std::string_view next) {
  const bool whole = s.follows == Snapshot::kWhole;
  if (!whole && (next.size() != s.follows || s.head > next.size() ||
                 s.tail > next.size() - s.head)) {
    return base::Fail("restore snapshot: the step does not fit the tree it follows");
  }
  std::string between = TRY(unpack(s.packed));
  std::string out;
  if (whole) {
    out = std::move(between);
  } else {
    out.reserve(s.head + between.size() + s.tail);
    out.append(next.substr(0, s.head));
    out.append(between);
    out.append(next.substr(next.size() - s.tail));
  }
  if (crcOf(out) != s.crc) {
    return base::Fail("restore snapshot: the step gives back other bytes than it kept");
  }
  return out;
}

base::Result<Snapshot> stepFollowing(const Snapshot& s, std::string_view before,
                                     std::string_view now) {
  if (s.follows == Snapshot::kWhole) return s;
  const std::string tree = TRY(stepBack(s, before));
  Snapshot moved = TRY(stepBetween(now, tree));
  moved.memos = s.memos;
  return moved;
}

base::Result<std::string> unpack(std::string_view packed) {
  z_stream zs{};
  int rc = inflateInit2(&zs, kGzipWindow);
  if (rc != Z_OK) return base::Fail(base::Wrap("restore snapshot", ZlibError("gunzip", rc, zs)));
  std::string out;
  out.resize(packed.size() * 4 + 64);
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.data()));
  zs.avail_in = static_cast<uInt>(packed.size());
  for (;;) {
    if (zs.total_out == out.size()) out.resize(out.size() * 2);
    zs.next_out = reinterpret_cast<Bytef*>(out.data() + zs.total_out);
    zs.avail_out = static_cast<uInt>(std::min<size_t>(out.size() - zs.total_out, UINT_MAX));
    rc = inflate(&zs, Z_NO_FLUSH);
    if (rc == Z_STREAM_END) {
      if (zs.avail_in == 0) break;
      // Another member follows; total_out keeps counting across the reset.
      const uLong produced = zs.total_out;
      rc = inflateReset(&zs);
      zs.total_out = produced;
      if (rc == Z_OK) continue;
    }
    // Z_BUF_ERROR with input left only means the output was full; without input the stream
    // was cut short.
    if (rc == Z_OK || (rc == Z_BUF_ERROR && zs.avail_out == 0)) continue;
    base::Error err = rc == Z_BUF_ERROR ? base::Error("gunzip: unexpected EOF")
                                        : ZlibError("gunzip", rc, zs);
    inflateEnd(&zs);
    return base::Fail(base::Wrap("restore snapshot", err));
  }
  out.resize(zs.total_out);
  inflateEnd(&zs);
  return out;
}

}  // namespace vantle::doc
