#include "agent/write_file_atomic.h"

#include "privatefile/privatefile.h"

namespace vantle::agent {

base::Status writeFileAtomic(std::string_view path, std::string_view data) {
  // The owner-only writer does exactly this (and flushes the data before the move, which costs
  // little for these small files).
  return privatefile::WriteFile(path, data);
}

}  // namespace vantle::agent
