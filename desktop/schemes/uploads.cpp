#include "desktop/schemes/uploads.h"

#include <algorithm>
#include <charconv>
#include <utility>
#include <vector>

namespace vantle::desktop::schemes {
namespace {

constexpr std::string_view kIncomplete = "The file's bytes did not all arrive; try again.";
constexpr uint64_t kMaxNumber = uint64_t{1} << 48;

// The body of an upload past the limit: only its size, which is enough to refuse it.
class SizeOnly final : public commands::BodyReader {
 public:
  explicit SizeOnly(uint64_t size) : size_(size) {}
  std::optional<uint64_t> DeclaredLength() const override { return size_; }
  std::expected<size_t, std::string> Read(char*, size_t) override {
    return std::unexpected(std::string("the body was too large to keep"));
  }

 private:
  uint64_t size_;
};

std::unexpected<std::string> incomplete() { return std::unexpected(std::string(kIncomplete)); }

}  // namespace

bool ValidUploadID(std::string_view text) {
  if (text.empty() || text.size() > 64) return false;
  return std::all_of(text.begin(), text.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           c == '-' || c == '_';
  });
}

std::optional<uint64_t> HeaderNumber(std::string_view text) {
  uint64_t n = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size() || n >= kMaxNumber) {
    return std::nullopt;
  }
  return n;
}

Uploads::Uploads() : Uploads(Limits{}) {}

Uploads::Uploads(Limits limits, Clock clock) : limits_(limits), clock_(std::move(clock)) {
  if (!clock_) clock_ = [] { return std::chrono::steady_clock::now(); };
}

std::expected<void, std::string> Uploads::Put(std::string_view id, uint64_t size, uint64_t offset,
                                              commands::BodyReader& body) {
  if (offset > size) return incomplete();
  // The part is written into its place first (it can be no longer than the rest of the upload),
  // then claimed: the parts of one upload come together and are read side by side without the
  // lock, each into its own range. A part that overlaps another fails the upload.
  std::shared_ptr<commands::BodyFile> file;
  {
    std::lock_guard lock(mu_);
    const auto now = clock_();
    expireLocked(now);
    auto it = uploads_.find(id);
    if (it == uploads_.end()) {
      Upload u;
      u.size = size;
      u.over = size > limits_.per_upload;
      if (!u.over) {
        if (kept_ + size > limits_.all) {
          return std::unexpected(std::string("Too many files are being saved at once; try again."));
        }
        auto created = commands::BodyFile::Create(size);
        if (!created) {
          return std::unexpected("The file's bytes could not be kept: " + created.error());
        }
        u.file = std::move(*created);
        kept_ += size;
      }
      it = uploads_.emplace(std::string(id), std::move(u)).first;
    }
    Upload& u = it->second;
    if (u.size != size) return incomplete();
    ++u.reading;
    u.last = now;
    file = u.file;
  }

  std::optional<std::string> failure;
  const uint64_t room = size - offset;
  uint64_t got = 0;
  // Small and reused for the whole part, so its pages stay warm: the bytes go on from it into
  // the file, and a part longer than the room is found by what is read past it.
  std::vector<char> scratch(size_t{256} << 10);
  while (true) {
    auto n = body.Read(scratch.data(), scratch.size());
    if (!n) {
      failure = "The file's bytes could not be read: " + n.error();
      break;
    }
    if (*n == 0) break;
    if (got + *n > room) {
      failure = std::string(kIncomplete);
      break;
    }
    if (file) {
      if (auto w = file->WriteAt(offset + got, {scratch.data(), *n}); !w) {
        failure = "The file's bytes could not be kept: " + w.error();
        break;
      }
    }
    got += *n;
  }

  std::lock_guard lock(mu_);
  auto it = uploads_.find(id);
  // Taken or dropped meanwhile: nothing is waiting for this part any more.
  if (it == uploads_.end() || it->second.file != file) return incomplete();
  Upload& u = it->second;
  --u.reading;
  u.last = clock_();
  if (!failure) {
    auto next = u.parts.lower_bound(offset);
    const bool overlaps =
        (next != u.parts.end() && next->first < offset + got) ||
        (next != u.parts.begin() && std::prev(next)->first + std::prev(next)->second > offset);
    if (overlaps || got == 0) failure = std::string(kIncomplete);
  }
  if (failure) {
    // Without this part the upload cannot be whole; let it go now.
    if (u.file) kept_ -= u.size;
    uploads_.erase(it);
    return std::unexpected(*failure);
  }
  u.parts.emplace(offset, got);
  return {};
}

std::expected<void, std::string> Uploads::Take(std::string_view id, uint64_t count,
                                               commands::RawBody& body) {
  std::lock_guard lock(mu_);
  expireLocked(clock_());
  auto it = uploads_.find(id);
  if (it == uploads_.end()) return incomplete();
  Upload u = std::move(it->second);
  uploads_.erase(it);
  if (u.file) kept_ -= u.size;
  // Exactly count parts, none still being read, that cover the upload end to end.
  if (u.reading != 0 || u.parts.size() != count) return incomplete();
  uint64_t at = 0;
  for (const auto& [offset, length] : u.parts) {
    if (offset != at) return incomplete();
    at += length;
  }
  if (at != u.size) return incomplete();
  body.bytes.clear();
  if (u.over) {
    body.reader = std::make_shared<SizeOnly>(u.size);
  } else {
    body.reader = nullptr;
    body.file = std::move(u.file);
  }
  return {};
}

void Uploads::Expire() {
  std::lock_guard lock(mu_);
  expireLocked(clock_());
}

uint64_t Uploads::Kept() const {
  std::lock_guard lock(mu_);
  return kept_;
}

void Uploads::expireLocked(std::chrono::steady_clock::time_point now) {
  for (auto it = uploads_.begin(); it != uploads_.end();) {
    // A part still being read keeps its upload: it is not idle.
    if (it->second.reading == 0 && now - it->second.last > limits_.idle) {
      if (it->second.file) kept_ -= it->second.size;
      it = uploads_.erase(it);
    } else {
      ++it;
    }
  }
}

std::expected<void, std::string> AttachUpload(Uploads& uploads, commands::RawBody& body) {
  auto id = body.Header(kUploadHeader);
  if (!id) return {};
  auto count = HeaderNumber(body.Header(kPartsHeader).value_or(""));
  if (!ValidUploadID(*id) || !count || *count == 0) return incomplete();
  return uploads.Take(*id, *count, body);
}

}  // namespace vantle::desktop::schemes
