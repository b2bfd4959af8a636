/*
 * Contents go into a temporary file in the destination folder first, and that file then takes the
 * first candidate name that is free. Both public overloads only choose the fill callback; writeNew
 * creates, fills and closes the temporary file, then offers it to PlaceNoReplace under one
 * candidate after another. Checking for a free name and taking it is one system call, which keeps
 * concurrent saves apart. A failure after creation unlinks the temporary file before the error is
 * returned.
 */
#include "desktop/project_files/write_new_file.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <functional>
#include <optional>

#include "fsx/file.h"
#include "fsx/oserror.h"
#include "fsx/temp_file.h"
#include "proc/errors.h"

namespace vantle::desktop::project_files {

namespace {

std::string Join(std::string_view folder, std::string_view name) {
  std::string out(folder);
  if (!out.empty() && out.back() != '/') out.push_back('/');
  out.append(name);
  return out;
}

base::Error SaveError(std::string_view name, int err) {
  return base::Error(fmt::format("Could not save {}: {}", name, proc::ErrnoText(err)));
}

// kTaken moves the caller on to the next candidate, while kFailed ends the save with the error
// number in err.
enum class Placed { kDone, kTaken, kFailed };

// Gives the temporary file the name target unless an entry of that name exists. Where the file
// system cannot rename without replacing, a hard link does the same check.
Placed PlaceNoReplace(const std::string& temp, const std::string& target, int& err) {
  if (::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) {
    return Placed::kDone;
  }
  err = errno;
  if (err == EEXIST) return Placed::kTaken;
  // These three errors can mean that the call or its flag is unsupported here, so only they lead
  // to the hard link.
  if (err != EINVAL && err != ENOSYS && err != EOPNOTSUPP) return Placed::kFailed;
  // After a successful link both names refer to the same file, so unlinking the temporary one
  // keeps the contents.
  if (::link(temp.c_str(), target.c_str()) != 0) {
    err = errno;
    return err == EEXIST ? Placed::kTaken : Placed::kFailed;
  }
  ::unlink(temp.c_str());
  return Placed::kDone;
}

}  // namespace

std::string NameCandidate(std::string_view name, int n) {
  if (n <= 1) return std::string(name);
  const size_t dot = name.rfind('.');
  // A leading dot marks a hidden file, not an extension. With "x." the dot is at 1, the extension
  // is empty and n = 2 gives "x 2.".
  if (dot == std::string_view::npos || dot == 0) return fmt::format("{} {}", name, n);
  return fmt::format("{} {}.{}", name.substr(0, dot), n, name.substr(dot + 1));
}

namespace {

// Writes the contents through fill into a temporary file in folder, then gives it the first free
// candidate of name.
base::Result<std::string> writeNew(std::string_view folder, std::string_view name,
                                   const std::function<base::Status(fsx::File&)>& fill) {
  // The file is created in folder itself because neither a rename nor a link can cross file
  // systems.
  auto temp = fsx::CreateTemp(folder, ".vantle-save-*.tmp", {.bits = 0666});
  if (!temp) return base::Fail(SaveError(name, fsx::Errno(temp.error())));
  std::optional<base::Error> failed;
  if (auto st = fill(*temp); !st) failed = st.error();
  // Closing can report a write error of its own, but an earlier error from fill is kept as the
  // cause.
  if (auto st = temp->Close(); !st && !failed) failed = st.error();
  if (failed) {
    ::unlink(temp->Path().c_str());
    // Most failures carry an error number; a source that ended early only its own text.
    if (const int code = fsx::Errno(*failed); code != 0) return base::Fail(SaveError(name, code));
    const base::Error& cause = failed->Causes().empty() ? *failed : failed->Causes().front();
    return base::Fail(base::Error(fmt::format("Could not save {}: {}", name, cause.Text())));
  }
  int err = 0;
  for (int n = 1; n <= kMaxNameCandidates; ++n) {
    std::string candidate = NameCandidate(name, n);
    switch (PlaceNoReplace(temp->Path(), Join(folder, candidate), err)) {
      case Placed::kDone:
        return candidate;
      case Placed::kTaken:
        // This continues the for loop; the contents stay in the temporary file and are not written
        // again.
        continue;
      case Placed::kFailed:
        ::unlink(temp->Path().c_str());
        return base::Fail(SaveError(candidate, err));
    }
  }
  ::unlink(temp->Path().c_str());
  return base::Fail(base::Error(fmt::format("Could not find a free name for {}.", name)));
}

}  // namespace

base::Result<std::string> write_new_file(std::string_view folder, std::string_view name,
                                         std::string_view bytes) {
  return writeNew(folder, name, [bytes](fsx::File& f) { return f.Write(bytes); });
}

base::Result<std::string> write_new_file(std::string_view folder, std::string_view name, int src,
                                         uint64_t size) {
  return writeNew(folder, name, [src, size](fsx::File& f) { return f.WriteFrom(src, size); });
}

}  // namespace vantle::desktop::project_files
