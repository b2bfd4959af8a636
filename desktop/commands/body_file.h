// A raw body kept in a memory file of its own rather than in a buffer: a large body that came
// in parts is written into it where each part belongs, and a command that saves it has the
// kernel copy it from there into the saved file. Its bytes never pass through a buffer of this
// program, whose fresh pages cost more to fill and to hand to the kernel than the copy itself.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <string_view>

namespace vantle::desktop::commands {

class BodyFile {
 public:
  // An empty memory file for a body of size bytes, or the system's error text.
  static std::expected<std::shared_ptr<BodyFile>, std::string> Create(uint64_t size);
  ~BodyFile();
  BodyFile(const BodyFile&) = delete;
  BodyFile& operator=(const BodyFile&) = delete;

  // The file's descriptor, open while the body lives; the body is its first size() bytes.
  int fd() const { return fd_; }
  uint64_t size() const { return size_; }
  // Writes data at offset (any thread; parts at different offsets may be written at once).
  std::expected<void, std::string> WriteAt(uint64_t offset, std::string_view data);
  // Reads size bytes from offset into buf; fails when the file holds fewer.
  std::expected<void, std::string> ReadAt(uint64_t offset, char* buf, size_t size) const;

 private:
  BodyFile(int fd, uint64_t size) : fd_(fd), size_(size) {}
  int fd_;
  uint64_t size_;
};

}  // namespace vantle::desktop::commands
