// Release versions in semantic-version order, which decides whether a release is an update.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantle::desktop::updater {

// MAJOR.MINOR.PATCH with an optional pre-release ("-beta.2") and build ("+abc") part.
struct Version {
  uint64_t major = 0, minor = 0, patch = 0;
  std::vector<std::string> pre;  // the dot-separated identifiers after "-"

  // Nothing when text is not a version: numbers without leading zeros, identifiers of
  // [0-9A-Za-z-] that are not empty.
  static std::optional<Version> Parse(std::string_view text);
};

// <0, 0 or >0 as a orders before, with or after b: numbers compared as numbers ("0.1.9" <
// "0.1.10"), a pre-release below its release, pre-release identifiers one by one (numeric ones
// as numbers and below words, words by their bytes, a shorter list first). Build parts are
// ignored.
int Compare(const Version& a, const Version& b);

}  // namespace vantle::desktop::updater
