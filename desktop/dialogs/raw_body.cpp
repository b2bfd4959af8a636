/*
 * Reads a command's body into memory under a byte limit, and looks up a header as plain text.
 * ReadBody takes the body from its file, else its reader, else its bytes. The view it returns
 * points into storage in the first two cases and into body.bytes in the last, so it is good only
 * while that owner is unchanged. A BodyError starting with true means the body is over the limit;
 * with false it carries the text of a failed read. Without keep the limit still applies, but the
 * view is empty.
 */
#include "desktop/dialogs/raw_body.h"

#include <algorithm>
#include <cstdlib>
#include <new>
#include <vector>

#include "base/strings.h"

namespace vantle::desktop::dialogs {

std::string HeaderText(const commands::RawBody& body, std::string_view name) {
  const std::string wanted = base::AsciiToLower(name);
  for (const auto& [k, v] : body.headers) {
    if (base::AsciiToLower(k) != wanted) continue;
    const bool plain = std::all_of(v.begin(), v.end(), [](char c) {
      const auto b = static_cast<unsigned char>(c);
      return b == '\t' || (b >= 32 && b <= 126);
    });
    // The first header of that name decides: a control or non-ASCII byte in it gives the same
    // empty text as a missing header, and later duplicates are not tried.
    return plain ? v : std::string();
  }
  return {};
}

BodyBuffer::~BodyBuffer() { Release(); }

void BodyBuffer::Reserve(size_t n) {
  if (n <= cap_) return;
  // realloc may move the block, so earlier views and End() pointers are stale after growth. data_
  // is replaced only after the null check, so on failure it still owns the old block.
  void* grown = std::realloc(data_, n);
  if (grown == nullptr) throw std::bad_alloc();
  data_ = static_cast<char*>(grown);
  cap_ = n;
}

void BodyBuffer::Release() {
  std::free(data_);
  data_ = nullptr;
  size_ = cap_ = 0;
}

std::expected<std::string_view, BodyError> ReadBody(const commands::RawBody& body, size_t limit,
                                                    BodyBuffer& storage, bool keep) {
  if (body.file) {
    const uint64_t size = body.file->size();
    if (size > limit) return std::unexpected(BodyError{true, {}});
    storage.Release();
    if (!keep) return std::string_view();
    storage.Reserve(static_cast<size_t>(size));
    if (auto read = body.file->ReadAt(0, storage.End(), static_cast<size_t>(size)); !read) {
      storage.Release();
      return std::unexpected(BodyError{false, read.error()});
    }
    storage.Grew(static_cast<size_t>(size));
    return storage.View();
  }
  if (!body.reader) {
    if (body.bytes.size() > limit) return std::unexpected(BodyError{true, {}});
    return keep ? std::string_view(body.bytes) : std::string_view();
  }
  commands::BodyReader& reader = *body.reader;
  const std::optional<uint64_t> declared = reader.DeclaredLength();
  if (declared && *declared > limit) return std::unexpected(BodyError{true, {}});

  // Counting stops one byte past the limit: that byte is enough to refuse the body.
  const size_t cap = limit + 1;
  storage.Release();
  if (keep) {
    // The declared length, when there is one, is the whole body: one allocation. Otherwise the
    // buffer grows as the bytes come, never past the cap.
    storage.Reserve(std::min(cap, declared ? static_cast<size_t>(*declared) + 1 : size_t{4} << 20));
  }
  std::vector<char> scratch(keep ? 0 : size_t{1} << 20);
  size_t have = 0;
  while (have < cap) {
    char* into;
    size_t room;
    if (keep) {
      if (storage.size() == storage.capacity()) {
        // With a limit of 10 MiB and no declared length, the capacity goes 4 MiB, 8 MiB, then 10
        // MiB plus one byte.
        storage.Reserve(std::min(cap, storage.capacity() * 2));
      }
      into = storage.End();
      room = storage.capacity() - storage.size();
    } else {
      into = scratch.data();
      room = std::min(scratch.size(), cap - have);
    }
    auto n = reader.Read(into, room);
    if (!n) {
      storage.Release();
      return std::unexpected(BodyError{false, n.error()});
    }
    if (*n == 0) break;
    have += *n;
    if (keep) storage.Grew(*n);
  }
  // The declared length may be too low or absent, so the bytes counted have the last word.
  if (have > limit) {
    storage.Release();
    return std::unexpected(BodyError{true, {}});
  }
  return keep ? storage.View() : std::string_view();
}

}  // namespace vantle::desktop::dialogs
