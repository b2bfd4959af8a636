/*
 * Creates and replaces owner-only files by passing one shared mode to the fsx helpers, which do
 * the work through ops.
 */
#include "privatefile/privatefile.h"

#include "fsx/path.h"
#include "fsx/replace.h"
#include "fsx/temp_file.h"

namespace vantle::privatefile {
namespace {

constexpr fsx::FileMode kOwnerOnly{.bits = 0600, .exact = true};

}  // namespace

base::Result<fsx::File> CreateTemp(std::string_view dir, std::string_view pattern,
                                   const fsx::Ops& ops) {
  return fsx::CreateTemp(dir, pattern, kOwnerOnly, ops);
}

base::Status WriteFile(std::string_view path, std::string_view data, const fsx::Ops& ops) {
  // The pattern keeps the temporary file beside its target: for "/x/cfg" it is ".cfg-*".
  return fsx::ReplaceFile(path, data,
                          {.mode = kOwnerOnly,
                           .tempPattern = "." + fsx::Base(path) + "-*",
                           .syncFolder = false},
                          ops);
}

}  // namespace vantle::privatefile
