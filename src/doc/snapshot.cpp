#include "doc/snapshot.h"

#include <zlib.h>

#include <algorithm>
#include <climits>
#include <vector>

#include "doc/background.h"

namespace vantle::doc {

namespace {

// gzip framing rather than a bare zlib stream: window bits 15, plus 16.
constexpr int kGzipWindow = 15 + 16;

// Large trees are packed as several gzip members side by side, one per thread; a gzip stream
// may hold any number of members, and unpacking reads them all.
constexpr size_t kMemberBytes = 256 * 1024;
constexpr size_t kMaxMembers = 4;

base::Error ZlibError(const char* step, int code, const z_stream& zs) {
  return base::Errorf("{}: {}", step, zs.msg ? zs.msg : zError(code));
}

// Input is fed to zlib in steps of this size, so that an abandoned packing stops soon.
constexpr size_t kFeedBytes = 64 * 1024;

// One gzip member holding bytes.
base::Result<std::string> Member(std::string_view bytes, const std::atomic<bool>* stop) {
  z_stream zs{};
  int rc = deflateInit2(&zs, 1, Z_DEFLATED, kGzipWindow, 8, Z_DEFAULT_STRATEGY);
  if (rc != Z_OK) return base::Fail(ZlibError("gzip", rc, zs));
  std::string out;
  out.resize(bytes.size() / 4 + 64);
  size_t fed = 0;
  for (;;) {
    if (zs.avail_in == 0 && fed < bytes.size()) {
      if (stop != nullptr && stop->load(std::memory_order_relaxed)) {
        deflateEnd(&zs);
        return base::Fail(ErrSnapshotAbandoned);
      }
      const size_t n = std::min<size_t>(bytes.size() - fed, kFeedBytes);
      zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data() + fed));
      zs.avail_in = static_cast<uInt>(n);
      fed += n;
    }
    if (zs.total_out == out.size()) out.resize(out.size() * 2);
    zs.next_out = reinterpret_cast<Bytef*>(out.data() + zs.total_out);
    zs.avail_out = static_cast<uInt>(std::min<size_t>(out.size() - zs.total_out, UINT_MAX));
    rc = deflate(&zs, fed == bytes.size() ? Z_FINISH : Z_NO_FLUSH);
    if (rc == Z_STREAM_END) break;
    if (rc != Z_OK && rc != Z_BUF_ERROR) {
      base::Error err = ZlibError("gzip", rc, zs);
      deflateEnd(&zs);
      return base::Fail(err);
    }
  }
  out.resize(zs.total_out);
  deflateEnd(&zs);
  return out;
}

}  // namespace

base::Result<Snapshot> packSnapshot(std::string_view bytes, const std::atomic<bool>* stop) {
  const size_t members = std::clamp<size_t>(bytes.size() / kMemberBytes, 1, kMaxMembers);
  const size_t per = bytes.size() / members;
  std::vector<std::unique_ptr<Background<base::Result<std::string>>>> others;
  for (size_t i = 1; i < members; ++i) {
    const std::string_view piece =
        bytes.substr(i * per, i + 1 == members ? std::string_view::npos : per);
    others.push_back(std::make_unique<Background<base::Result<std::string>>>(
        [piece, stop] { return Member(piece, stop); }));
  }
  auto first = Member(bytes.substr(0, per), stop);
  if (!first) return base::Fail(base::Wrap("compress snapshot", first.error()));
  size_t total = first->size();
  for (auto& o : others) {
    if (!o->Get()) return base::Fail(base::Wrap("compress snapshot", o->Get().error()));
    total += o->Get()->size();
  }
  // A fresh buffer of exactly the compressed size, not one with room to spare.
  Snapshot s;
  s.packed.reserve(total);
  s.packed.append(*first);
  for (auto& o : others) s.packed.append(*o->Get());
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
