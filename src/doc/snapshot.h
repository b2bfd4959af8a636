// Undo and redo snapshots: the compact form of one whole tree, gzip-compressed at the fastest
// level. A hundred of them bound the memory of a document's history.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "base/error.h"

namespace vantle::doc {

// Values worked out from one tree (Document::Memo), by name.
using Memos = std::map<std::string, std::shared_ptr<const void>, std::less<>>;

struct Snapshot {
  std::string packed;  // the gzip stream
  // What was worked out from the tree while it was the document's: an undone change brings
  // the tree back with them. They depend on the tree's content only, which the packed form
  // keeps whole.
  Memos memos;
};

// Compresses bytes into a snapshot holding exactly the compressed size. Error: "compress
// snapshot: <cause>".
base::Result<Snapshot> packSnapshot(std::string_view bytes);

// The bytes a snapshot was packed from. Error: "restore snapshot: <cause>".
base::Result<std::string> unpack(const Snapshot& s);

}  // namespace vantle::doc
