#include "doc/snapshot.h"

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <climits>
#include <vector>

#include "base/work_pool.h"

namespace vantle::doc {

namespace {

// gzip framing rather than a bare zlib stream: window bits 15, plus 16.
constexpr int kGzipWindow = 15 + 16;

// The tree is packed as gzip members of about this size, on up to kPackThreads threads side by
// side; a gzip stream may hold any number of members, and unpacking reads them all. Between
// members an abandoned packing stops.
constexpr size_t kMemberBytes = 128 * 1024;
constexpr size_t kPackThreads = 4;

base::Error ZlibError(const char* step, int code, const z_stream& zs) {
  return base::Errorf("{}: {}", step, zs.msg ? zs.msg : zError(code));
}

// The fastest level: packing runs beside every change and competes with it for the cores.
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

}  // namespace

base::Result<Snapshot> packSnapshot(std::string_view bytes) {
  const size_t members = std::max<size_t>(1, (bytes.size() + kMemberBytes - 1) / kMemberBytes);
  std::vector<base::Result<std::string>> packed(members, std::string());
  base::WorkPool::Shared().ParallelFor(members, kPackThreads - 1, [&](size_t i) {
    // A compressor per thread, kept: making one costs more than packing a small member.
    thread_local Compressor c;
    packed[i] = c.Member(bytes.substr(std::min(i * kMemberBytes, bytes.size()), kMemberBytes));
  });
  size_t total = 0;
  for (const auto& p : packed) {
    if (!p) return base::Fail(base::Wrap("compress snapshot", p.error()));
    total += p->size();
  }
  // A fresh buffer of exactly the compressed size, not one with room to spare.
  Snapshot s;
  s.packed.reserve(total);
  for (const auto& p : packed) s.packed.append(*p);
  return s;
}

base::Result<std::string> unpack(const Snapshot& s) {
  z_stream zs{};
  int rc = inflateInit2(&zs, kGzipWindow);
  if (rc != Z_OK) return base::Fail(base::Wrap("restore snapshot", ZlibError("gunzip", rc, zs)));
  std::string out;
  out.resize(s.packed.size() * 4 + 64);
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(s.packed.data()));
  zs.avail_in = static_cast<uInt>(s.packed.size());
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
