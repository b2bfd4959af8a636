// A large raw body crosses the command channel in parts sent together: the web view hands the
// program one large request body several times more slowly than the same bytes as several smaller
// requests at once (100 MiB: about 1.7 s as one body, about 0.5 s as twelve parts sent together).
// The page posts each part to the part path with the upload's id, the whole body's size and the
// part's offset, then makes the call itself with an empty body naming the upload and its number
// of parts; the call's body is then the upload's memory file, which the parts were written into
// in place.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "desktop/commands/call.h"

namespace vantle::desktop::schemes {

// The path the page posts parts to, and the headers that name an upload and place a part.
inline constexpr std::string_view kPartPath = "/__part";
inline constexpr std::string_view kUploadHeader = "x-vantle-upload";
inline constexpr std::string_view kSizeHeader = "x-vantle-size";
inline constexpr std::string_view kOffsetHeader = "x-vantle-offset";
inline constexpr std::string_view kPartsHeader = "x-vantle-parts";

// Whether text is an upload id: 1 to 64 letters, digits, "-" or "_".
bool ValidUploadID(std::string_view text);
// A size, offset or count from its header: a plain decimal number below 2^48.
std::optional<uint64_t> HeaderNumber(std::string_view text);

class Uploads {
 public:
  struct Limits {
    // The largest upload kept. A larger one is only counted, so the command that takes it
    // refuses it for its size with its own message.
    uint64_t per_upload = (uint64_t{256} << 20) + 1;
    // Bytes all uploads keep together; an upload past them is refused.
    uint64_t all = uint64_t{600} << 20;
    // An upload whose call has not come this long after its last part is dropped.
    std::chrono::steady_clock::duration idle = std::chrono::seconds(60);
  };
  using Clock = std::function<std::chrono::steady_clock::time_point()>;

  Uploads();
  explicit Uploads(Limits limits, Clock clock = nullptr);

  // Reads the part of upload id (of size bytes in all) that starts at offset from body, into
  // its place (blocking; on a job thread, never the event loop). Fails when the body cannot be
  // read, does not fit the upload, or the uploads would keep more than their limit.
  std::expected<void, std::string> Put(std::string_view id, uint64_t size, uint64_t offset,
                                       commands::BodyReader& body);
  // Takes upload id out of here into body (its file, or for an upload past the limit a reader
  // that only tells its size). Fails when the upload is unknown or its parts are not exactly
  // count parts covering it once.
  std::expected<void, std::string> Take(std::string_view id, uint64_t count,
                                        commands::RawBody& body);
  // Drops the uploads whose last part came longer ago than the idle limit.
  void Expire();
  // Bytes kept now.
  uint64_t Kept() const;

 private:
  struct Upload {
    uint64_t size = 0;
    bool over = false;                 // past per_upload: counted, not kept
    std::shared_ptr<commands::BodyFile> file;  // size bytes, written by the parts
    std::map<uint64_t, uint64_t> parts;  // offset -> length of each part read
    size_t reading = 0;                // parts being read now
    std::chrono::steady_clock::time_point last;
  };
  void expireLocked(std::chrono::steady_clock::time_point now);

  Limits limits_;
  Clock clock_;
  mutable std::mutex mu_;
  std::map<std::string, Upload, std::less<>> uploads_;
  uint64_t kept_ = 0;
};

// When the call's raw body names an upload (kUploadHeader and kPartsHeader), its body becomes
// the upload's. Fails with a message for the user when the upload did not all arrive. A body
// that names no upload is left as it is.
std::expected<void, std::string> AttachUpload(Uploads& uploads, commands::RawBody& body);

}  // namespace vantle::desktop::schemes
