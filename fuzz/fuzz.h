// What every fuzz target shares: the entry point each target defines, in the libFuzzer form,
// and the check that stops the program when an invariant does not hold, so the fuzzer saves
// the input as a crash and the replay under ctest fails.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace vantle::fuzz {

[[noreturn]] inline void fail(const char* file, int line, const char* what, std::string_view detail) {
  std::fprintf(stderr, "%s:%d: invariant broken: %s", file, line, what);
  if (!detail.empty()) std::fprintf(stderr, " (%.*s)", static_cast<int>(detail.size()), detail.data());
  std::fputc('\n', stderr);
  std::abort();
}

// The optional detail of FUZZ_CHECK.
inline std::string_view detail() { return {}; }
inline std::string_view detail(std::string_view d) { return d; }

inline std::string_view text(const uint8_t* data, size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

}  // namespace vantle::fuzz

// FUZZ_CHECK(cond) or FUZZ_CHECK(cond, detail): aborts when cond is false.
#define FUZZ_CHECK(cond, ...)                                                         \
  do {                                                                                \
    if (!(cond)) ::vantle::fuzz::fail(__FILE__, __LINE__, #cond, ::vantle::fuzz::detail(__VA_ARGS__)); \
  } while (0)
