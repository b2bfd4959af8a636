// Reading what a raw-body command receives: its two plain-text headers, and its bytes under a
// size limit that is decided before the bytes are copied.
#pragma once

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

#include "desktop/commands/call.h"

namespace vantle::desktop::dialogs {

// The value of the header name (matched in any letter case; the first one counts) when all its
// bytes are visible ASCII (32 to 126) or tabs. A missing header, and a value with any other
// byte, give empty text.
std::string HeaderText(const commands::RawBody& body, std::string_view name);

// The memory a body read from a stream goes to. It grows with realloc, which moves a large
// block by remapping its pages rather than copying them, and leaves new memory unwritten until
// the bytes arrive.
class BodyBuffer {
 public:
  BodyBuffer() = default;
  ~BodyBuffer();
  BodyBuffer(const BodyBuffer&) = delete;
  BodyBuffer& operator=(const BodyBuffer&) = delete;

  std::string_view View() const { return {data_, size_}; }
  size_t size() const { return size_; }
  size_t capacity() const { return cap_; }
  // Room for at least n bytes in all (throws std::bad_alloc when there is no memory).
  void Reserve(size_t n);
  // Where the next bytes go, and that they arrived.
  char* End() { return data_ + size_; }
  void Grew(size_t n) { size_ += n; }
  // Gives the memory back.
  void Release();

 private:
  char* data_ = nullptr;
  size_t size_ = 0;
  size_t cap_ = 0;
};

struct BodyError {
  bool too_large = false;  // the body is longer than the limit
  std::string reason;      // otherwise: why it could not be read
};

// The body's bytes when there are at most limit of them. A body already in memory is viewed in
// place (storage stays untouched); one still to be read is refused at once when its declared
// length is over the limit, else read into storage with a cap of limit + 1; one kept in a file
// is refused for its size or read into storage whole. With keep false the bytes are only
// counted, never kept (the answer is then an empty view).
std::expected<std::string_view, BodyError> ReadBody(const commands::RawBody& body, size_t limit,
                                                    BodyBuffer& storage, bool keep = true);

}  // namespace vantle::desktop::dialogs
