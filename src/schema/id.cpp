#include "schema/id.h"

#include <pthread.h>

#include <array>
#include <atomic>
#include <cstring>
#include <optional>

#include <openssl/rand.h>

namespace vantle::schema {

namespace {

// Ids draw their bytes one at a time, and each RAND_bytes call costs far more than the bytes it
// gives (a lock and a generator step): bytes are taken from the generator in blocks, kept per
// thread. A forked child must not hand out the bytes its parent will also use, so the forking
// thread's block (the only thread a child has) is emptied in the child.
struct randomBlock {
  std::array<uint8_t, 512> bytes;
  size_t used = 512;
};

thread_local randomBlock block;

void forgetBlockInChild() { block.used = block.bytes.size(); }

bool systemRandom(std::span<uint8_t> out) {
  static const bool registered = pthread_atfork(nullptr, nullptr, forgetBlockInChild) == 0;
  if (!registered || out.size() > block.bytes.size()) {
    return RAND_bytes(out.data(), static_cast<int>(out.size())) == 1;
  }
  if (block.bytes.size() - block.used < out.size()) {
    if (RAND_bytes(block.bytes.data(), static_cast<int>(block.bytes.size())) != 1) return false;
    block.used = 0;
  }
  std::memcpy(out.data(), block.bytes.data() + block.used, out.size());
  // Bytes handed out are not kept.
  std::memset(block.bytes.data() + block.used, 0, out.size());
  block.used += out.size();
  return true;
}

std::atomic<RandomSource> source{systemRandom};

// Bytes from this value up are refused so that every letter is equally likely: 228 is the
// largest multiple of the alphabet's size that fits in a byte.
constexpr unsigned kAcceptBelow = 256 / IDAlphabet.size() * IDAlphabet.size();

// A source that keeps giving refused bytes is as broken as one that fails. A sound source
// refuses a byte with probability 28/256, so this many refusals in a row never happen to it.
constexpr int kMaxRefused = 64;

// One uniform letter index, or none when the source failed.
std::optional<size_t> drawIndex(RandomSource src) {
  for (int i = 0; i < kMaxRefused; i++) {
    uint8_t b = 0;
    if (!src(std::span<uint8_t>(&b, 1))) return std::nullopt;
    if (b < kAcceptBelow) return b % IDAlphabet.size();
  }
  return std::nullopt;
}

}  // namespace

std::string NewID() {
  RandomSource src = source.load(std::memory_order_acquire);
  std::string id(IDLength, ' ');
  for (size_t i = 0; i < IDLength; i++) {
    // A failed draw falls back to the letter at this position.
    id[i] = IDAlphabet[drawIndex(src).value_or(i)];
  }
  return id;
}

RandomSource SetRandomSource(RandomSource next) {
  return source.exchange(next ? next : systemRandom, std::memory_order_acq_rel);
}

}  // namespace vantle::schema
