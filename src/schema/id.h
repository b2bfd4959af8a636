// Random identifiers for nodes, pages, file tokens, pending generations and asset names.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace vantle::schema {

// The letters of an id: lower-case without "l", upper-case without "I" and "O", digits 2 to 9,
// so that an id read aloud or copied by hand is never ambiguous.
inline constexpr std::string_view IDAlphabet =
    "abcdefghijkmnopqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789";
inline constexpr size_t IDLength = 10;

// A new id: IDLength letters of IDAlphabet, each drawn uniformly from the cryptographic random
// source. Never fails: a position whose draw fails takes the alphabet's letter at that
// position instead, so a source that always fails gives "abcdefghij". Nothing checks the id
// for uniqueness. Safe to call from any thread.
std::string NewID();

// The random source: fills out and returns true, or returns false when it cannot.
using RandomSource = bool (*)(std::span<uint8_t> out);

// Replaces the random source (nullptr restores the operating system's) and returns the one it
// replaced. For tests; set it before the threads that make ids start.
RandomSource SetRandomSource(RandomSource source);

}  // namespace vantle::schema
