// The two serialised forms of a tree. The compact form (members sorted by name, no white
// space) is what comparisons and undo snapshots use; the file form is the compact form
// indented by two spaces, without a final line break. Equal trees give equal bytes in both.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/error.h"
#include "json/value.h"

namespace vantle::doc {

class SerialOrigins;
class UntouchedPieces;

// The compact form of a tree. Fails for values JSON cannot hold (NaN, infinities).
base::Result<std::string> CompactJSON(const json::Value& root);

// The subtrees one serialisation cut out and wrote on their own (a page's layers and the
// containers under the root and the pages), with their texts: the next serialisation of a tree
// that holds equal subtrees (by value) copies their texts instead of writing them again. Most
// changes touch one layer, so most of a document's text carries over. The trees whose subtrees
// are kept here must never change afterwards (a document's committed trees never do).
class SerialCache {
 public:
  struct Texts {
    std::string compact;
    std::string indented;
  };
  struct Piece {
    // The subtree of the tree this cache was made for (never of an earlier tree, whose
    // containers the next working copy may take over and change); the texts may be shared
    // with earlier caches.
    json::Value subtree;
    size_t depth = 0;  // containers open where the piece begins (its indentation)
    std::shared_ptr<const Texts> texts;
  };

  // The piece kept under key whose subtree equals v, or null.
  std::shared_ptr<const Piece> Find(const std::string& key, const json::Value& v) const;
  // The piece kept under key when v is an untouched piece copied from that very piece's
  // subtree, or null.
  std::shared_ptr<const Piece> CopiedFrom(const std::string& key, const json::Value& v,
                                          const UntouchedPieces& untouched) const;
  // The same texts for another tree: this cache was made for a tree equal to the one origins
  // trace back to, and each piece moves to the container its own came from. Pieces origins do
  // not know are left out.
  std::shared_ptr<const SerialCache> MovedTo(const SerialOrigins& origins) const;

 private:
  friend class SerialBuilder;
  std::unordered_map<std::string, std::shared_ptr<const Piece>> pieces_;
  // The texts between the cut-out subtrees, indented, and the pieces no key names (no id, or
  // an id met before): what fileParts shows besides the pieces above.
  std::vector<std::string> glue_;
  std::vector<std::shared_ptr<const Piece>> unnamed_;
};

// The compact form of a tree, written in pieces (the node lists of the root and of its children
// cut into subtrees) side by side.
struct CompactText {
  std::string bytes;
  // With withFileForm, the file form of the same tree in consecutive parts (joined, they are
  // IndentJSON(bytes)): each piece is indented by the thread that wrote it, while it is fresh.
  // The parts are texts that `kept` holds.
  std::vector<std::string_view> fileParts;
  // With withFileForm, this tree's cut-out subtrees with their texts, for the next
  // serialisation.
  std::shared_ptr<const SerialCache> kept;
};
// Where the pieces of a copy came from: for every container of the copy at a place the
// serialisation cuts into a piece, the container of the tree it was copied from. A piece that
// is still pristine (json/value.h) equals its origin, and when that origin is the subtree an
// earlier cache kept under the same key, its texts carry over without comparing the trees.
// Holds both sides alive, so no address in it can stand for another container later.
class SerialOrigins {
 public:
  // The container copy was made from, or null.
  const json::Value* Of(const json::Value& copy) const;
  size_t Size() const { return from_.size(); }

 private:
  friend std::shared_ptr<const SerialOrigins> TraceOrigins(const json::Value&,
                                                           const json::Value&,
                                                           const UntouchedPieces*);
  friend class UntouchedPieces;
  std::unordered_map<const void*, std::pair<json::Value, json::Value>> from_;
};

// The pieces of a copy that origins trace and that are still pristine, so equal to the
// containers they came from, with those containers. Found once the copy is changed no more, in
// one walk, for every reader of the copy; valid while the copy lives.
class UntouchedPieces {
 public:
  explicit UntouchedPieces(const SerialOrigins& origins);
  // The container piece was copied from when piece is one of them, else null.
  const json::Value* OriginOf(const json::Value& piece) const {
    const void* id = piece.Identity();
    if (id == nullptr) return nullptr;
    auto it = origins_.find(id);
    return it == origins_.end() ? nullptr : &it->second;
  }

 private:
  std::unordered_map<const void*, json::Value> origins_;
};

// The origins of copy's pieces, copy being a deep copy of source made apart from it and equal
// to it (the caller vouches for that): pairs them with source's containers at the same places
// and marks them pristine. Call it before anything else can reach copy. Pieces that marked
// holds (untouched pieces of an earlier copy, which copy took over as they were) keep the
// marks they have: marking them again would only walk them.
std::shared_ptr<const SerialOrigins> TraceOrigins(const json::Value& copy,
                                                  const json::Value& source,
                                                  const UntouchedPieces* marked = nullptr);

// The same bytes as CompactJSON (and the same error, the first in document order). With the
// file form, subtrees equal to ones that earlier kept take their texts from there; untouched,
// when given, spares the comparison for pieces copied from earlier's and still pristine.
base::Result<CompactText> SerialForms(const json::Value& root, bool withFileForm = false,
                                      const SerialCache* earlier = nullptr,
                                      const UntouchedPieces* untouched = nullptr);

// Re-indents compact JSON into the file form: two spaces a level, "key": value, empty
// containers kept as {} and [], no final line break. The input must be valid compact JSON.
std::string IndentJSON(std::string_view compact);

// The compact bytes of one tree, kept with the root object they were made from; valid while
// that object is still the tree's root (identity, not content).
struct CachedJSON {
  json::Value root;
  std::shared_ptr<const std::string> bytes;

  bool For(const json::Value& r) const { return bytes && root.SameAs(r); }
};

}  // namespace vantle::doc
