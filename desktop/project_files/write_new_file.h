// Creating a file in a folder without ever replacing an entry that is already there.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/error.h"

namespace vantle::desktop::project_files {

// How many names write_new_file tries before it gives up.
inline constexpr int kMaxNameCandidates = 10000;

// The n-th name tried for name: the name itself for n = 1; for n >= 2 the stem, a space, n and
// the extension when the name holds a "." past its first character ('a.b.png' → 'a.b 2.png'),
// else the name, a space and n ('README 2', '.env 2').
std::string NameCandidate(std::string_view name, int n);

// Writes bytes to a new file in folder under the first free candidate of name and gives the
// name it got. The bytes go to a hidden temporary file first, which then takes the candidate's
// name only if no entry of that name exists, so a failed write never leaves a partial file
// under a visible name and two saves at once never replace each other. The file gets the
// default permissions less the file-creation mask and is not flushed to stable storage.
//
// Errors, texts for the user: "Could not save <candidate>: <system error>" (a failure to
// create, write or name the file; a write failure names the requested name), "Could not find a
// free name for <name>." when every candidate exists.
base::Result<std::string> write_new_file(std::string_view folder, std::string_view name,
                                         std::string_view bytes);
// The same with the first size bytes of the file src, which the kernel copies from file to file.
base::Result<std::string> write_new_file(std::string_view folder, std::string_view name, int src,
                                         uint64_t size);

}  // namespace vantle::desktop::project_files
