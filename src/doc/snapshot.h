// Undo and redo steps. A step turns the serialised tree next to it on its stack (the current
// tree for the newest step, else the tree the step after it gives back) into the tree it stands
// for. Most changes touch a small part of a large tree, so a step keeps only the bytes where the
// two differ: one span between a start and an end they share, gzip-compressed at the fastest
// level. Making a step compares the two trees' bytes instead of compressing a whole tree on
// every change, and a hundred steps bound the memory of a document's history.
#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "base/error.h"

namespace vantle::doc {

// Values worked out from one tree (Document::Memo), by name.
using Memos = std::map<std::string, std::shared_ptr<const void>, std::less<>>;

struct Snapshot {
  // The size of the bytes the step follows; kWhole for a step that holds its whole tree and
  // follows anything.
  static constexpr uint64_t kWhole = std::numeric_limits<uint64_t>::max();
  uint64_t follows = kWhole;
  uint64_t head = 0;    // bytes taken from the start of those it follows
  uint64_t tail = 0;    // bytes taken from their end
  std::string packed;   // the bytes between, a gzip stream
  uint32_t crc = 0;     // CRC-32 of the tree the step gives back
  // What was worked out from the tree while it was the document's: an undone change brings
  // the tree back with them. They depend on the tree's content only, which the step keeps.
  Memos memos;
};

// The step that gives back tree from next. Error: "compress snapshot: <cause>".
base::Result<Snapshot> stepBetween(std::string_view next, std::string_view tree);

// The step that holds all of tree and follows anything. Error: "compress snapshot: <cause>".
base::Result<Snapshot> wholeStep(std::string_view tree);

// The tree a step gives back from next, the bytes it follows. Error: "restore snapshot:
// <cause>", among them a step that does not fit next or gives back other bytes than it kept.
base::Result<std::string> stepBack(const Snapshot& s, std::string_view next);

// The step s, made to follow now instead of before: for a tree whose bytes changed without a
// step of their own. Its memos go with it. Errors: stepBack's and stepBetween's.
base::Result<Snapshot> stepFollowing(const Snapshot& s, std::string_view before,
                                     std::string_view now);

// Compresses bytes into gzip members, exactly as large as they need. Error: "compress
// snapshot: <cause>".
base::Result<std::string> pack(std::string_view bytes);

// The bytes pack compressed. Error: "restore snapshot: <cause>".
base::Result<std::string> unpack(std::string_view packed);

}  // namespace vantle::doc
