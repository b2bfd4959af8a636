#include "figma/inflate.h"

#include <zlib.h>
#include <zstd.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>

namespace vantle::figma {

namespace {

constexpr size_t firstReadSize = 64 * 1024;

const base::Error errUnexpectedEOF{"unexpected EOF"};
// Marks the "is too large" errors of readLimited, whose texts name what was read.
const base::Error errTooLarge{"too large"};

// The next buffer size while reading towards cap bytes: doubling, never past cap.
size_t grow(size_t size, size_t cap) {
  size_t next = size < firstReadSize ? firstReadSize : (size > cap / 2 ? cap : size * 2);
  return std::min(next, cap);
}

// Makes the buffer size bytes long; the new bytes are about to be overwritten, so they are not
// cleared first.
void extend(std::string& out, size_t size) {
  out.resize_and_overwrite(size, [](char*, size_t n) { return n; });
}

// Cuts the buffer to the bytes read, giving back a large unused tail (the buffer doubles, so up
// to half of it may be unused).
void fit(std::string& out, size_t used) {
  out.resize(used);
  if (out.capacity() - used > used / 4 + firstReadSize) out.shrink_to_fit();
}

// A DEFLATE stream (raw, or with the zlib wrapper) over a chunk held in memory. A stream that
// ends before its final block is an error, not a short read.
class inflater {
 public:
  inflater(std::string_view input, bool zlibWrapped) : prefix_(zlibWrapped ? "zlib: " : "flate: ") {
    std::memset(&strm_, 0, sizeof strm_);
    ok_ = inflateInit2(&strm_, zlibWrapped ? 15 : -15) == Z_OK;
    strm_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.data()));
    remaining_ = input.size();
  }
  ~inflater() {
    if (ok_) inflateEnd(&strm_);
  }
  inflater(const inflater&) = delete;
  inflater& operator=(const inflater&) = delete;

  base::Result<size_t> read(char* buf, size_t n) {
    if (!ok_) return base::Fail(prefix_ + "cannot start the decoder");
    if (done_ || n == 0) return 0;
    strm_.next_out = reinterpret_cast<Bytef*>(buf);
    strm_.avail_out = static_cast<uInt>(std::min<size_t>(n, UINT_MAX));
    const uInt want = strm_.avail_out;
    for (;;) {
      feed();
      int rc = ::inflate(&strm_, Z_NO_FLUSH);
      size_t produced = want - strm_.avail_out;
      switch (rc) {
        case Z_STREAM_END:
          done_ = true;
          return produced;
        case Z_OK:
        case Z_BUF_ERROR:
          if (produced > 0) return produced;
          // No output and nothing left to read: the stream stopped before its final block.
          if (strm_.avail_in == 0 && remaining_ == 0) return base::Fail(errUnexpectedEOF);
          continue;
        case Z_NEED_DICT:
          return base::Fail(prefix_ + "stream needs a preset dictionary");
        case Z_MEM_ERROR:
          return base::Fail(prefix_ + "out of memory");
        default:
          return base::Fail(prefix_ + (strm_.msg != nullptr ? strm_.msg : "corrupt input"));
      }
    }
  }

 private:
  // zlib counts input in 32-bit units: hand it over in slices.
  void feed() {
    if (strm_.avail_in == 0 && remaining_ > 0) {
      uInt slice = static_cast<uInt>(std::min<size_t>(remaining_, UINT_MAX));
      strm_.avail_in = slice;
      remaining_ -= slice;
    }
  }

  z_stream strm_;
  std::string prefix_;
  size_t remaining_ = 0;
  bool ok_ = false;
  bool done_ = false;
};

// Whether the chunk opens with a zlib header this reader accepts: deflate with a window of at
// most 32 KiB, a valid check value and no preset dictionary.
bool zlibHeader(std::string_view chunk) {
  if (chunk.size() < 2) return false;
  auto cmf = static_cast<unsigned char>(chunk[0]);
  auto flg = static_cast<unsigned char>(chunk[1]);
  if ((cmf & 0x0f) != 8 || (cmf >> 4) > 7) return false;
  if (((cmf << 8) | flg) % 31 != 0) return false;
  return (flg & 0x20) == 0;
}

base::Result<std::string> readZstd(std::string_view chunk) {
  std::unique_ptr<ZSTD_DCtx, decltype(&ZSTD_freeDCtx)> dctx(ZSTD_createDCtx(), &ZSTD_freeDCtx);
  if (!dctx) return base::Fail("zstd: cannot start the decoder");
  size_t rc = ZSTD_DCtx_setParameter(dctx.get(), ZSTD_d_windowLogMax, zstdWindowLogMax);
  if (ZSTD_isError(rc)) return base::Failf("zstd: {}", ZSTD_getErrorName(rc));

  ZSTD_inBuffer in{chunk.data(), chunk.size(), 0};
  std::string out;
  size_t used = 0;
  const size_t cap = maxInflated + 1;
  for (;;) {
    if (used == out.size()) {
      if (out.size() >= cap) return base::Fail("figma: chunk is too large");
      extend(out, grow(out.size(), cap));
    }
    ZSTD_outBuffer ob{out.data() + used, out.size() - used, 0};
    rc = ZSTD_decompressStream(dctx.get(), &ob, &in);
    if (ZSTD_isError(rc)) return base::Failf("zstd: {}", ZSTD_getErrorName(rc));
    used += ob.pos;
    if (used > maxInflated) return base::Fail("figma: chunk is too large");
    if (in.pos == in.size) {
      // Every frame ended with the input.
      if (rc == 0) break;
      // The decoder wants more input than there is.
      if (ob.pos < ob.size) return base::Fail("zstd: truncated input");
    }
    // rc == 0 with input left: the next frame follows.
  }
  fit(out, used);
  return out;
}

}  // namespace

base::Result<std::string> readLimited(const byteSource& source, std::string_view name, size_t allowance) {
  const size_t limit = std::min(maxInflated, allowance);
  const size_t cap = limit + 1;
  std::string out;
  size_t used = 0;
  for (;;) {
    if (used == out.size()) {
      if (out.size() >= cap) break;
      extend(out, grow(out.size(), cap));
    }
    auto n = source(out.data() + used, out.size() - used);
    if (!n) return base::Fail(base::Wrap(fmt::format("read {}", name), n.error()));
    if (*n == 0) break;
    used += *n;
  }
  if (used > maxInflated) return base::Fail(base::Errorw(errTooLarge, "figma: {} is too large", name));
  if (used > limit) return base::Fail("figma: archive is too large");
  fit(out, used);
  return out;
}

base::Result<std::string> inflate(std::string_view chunk) {
  if (chunk.size() >= zstdMagic.size() && std::memcmp(chunk.data(), zstdMagic.data(), zstdMagic.size()) == 0) {
    return readZstd(chunk);
  }

  {
    inflater raw(chunk, false);
    auto out = readLimited([&](char* buf, size_t n) { return raw.read(buf, n); }, "chunk");
    if (out) return out;
    // A valid raw stream that only grew too large is not retried as zlib.
    if (base::Is(out.error(), errTooLarge)) return out;
  }

  if (!zlibHeader(chunk)) return base::Fail("figma: unknown chunk compression");
  inflater wrapped(chunk, true);
  return readLimited([&](char* buf, size_t n) { return wrapped.read(buf, n); }, "chunk");
}

}  // namespace vantle::figma
