// Comment threads: notes that people and agents pin on a design, on a layer (with an offset
// inside it) or on a point of a page. They are not part of the document tree and never enter
// its undo history: each document keeps them in a sidecar file beside the document file, which
// one Store per document owns.
//
// The sidecar is one JSON object, indented by two spaces and followed by a line feed:
// {"version": 1, "threads": [Thread, ...]}. The store reads it lazily, reads it again whenever
// the file changed on disk (another daemon or a person may edit it), applies each change under
// its lock and writes the whole file back atomically after every change. A broken or oversized
// file is never overwritten: every operation fails until somebody fixes or moves it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/clock.h"
#include "base/error.h"
#include "fsx/ops.h"
#include "json/value.h"

namespace vantle::comments {

// Limits of one sidecar file.
inline constexpr size_t MaxThreads = 1000;       // a new thread is refused when this many exist
inline constexpr size_t MaxComments = 200;       // a reply is refused when the thread holds this many
inline constexpr size_t MaxAgentComments = 50;   // an agent's reply is refused past this many by agents
inline constexpr size_t MaxBody = 4000;          // characters (code points) after trimming
inline constexpr int64_t maxFile = int64_t{32} << 20;  // bytes; a file of exactly this size is fine

inline const base::Error ErrNotFound{"no such comment"};
inline const base::Error ErrEmpty{"a comment needs some text"};
inline const base::Error ErrTooLong{fmt::format("a comment is at most {} characters", MaxBody)};
inline const base::Error ErrNotAuthor{"only its author can delete a comment"};
inline const base::Error ErrFull{"too many comments; resolve or delete some first"};
inline const base::Error ErrBroken{"not valid comments JSON"};

struct Point {
  double X = 0;
  double Y = 0;

  json::Value ToJSON() const;  // {"x", "y"}
};

// Who wrote a comment or resolved a thread: kind "user" or "agent", the display name, and for
// an agent its session id.
struct Author {
  std::string Kind = {};
  std::string Name = {};
  std::string Actor = {};  // empty for the user

  // The same author for the delete rule: kind and actor equal; the display name is not
  // compared, so any user may delete a user's comment and an agent session only its own.
  bool same(const Author& other) const { return Kind == other.Kind && Actor == other.Actor; }
  json::Value ToJSON() const;  // {"kind", "name", "actor" (left out when empty)}
};

// Where a thread is pinned. With a node, X and Y are the pin's offset from the layer's top-left
// corner and At its computed canvas position (kept current by the engine); without one, X and Y
// are the canvas position on the page.
struct Anchor {
  std::string Page = {};  // "document" for a document without pages
  std::string Node = {};  // id or instance path of the pinned layer; empty for a page point
  double X = 0;
  double Y = 0;
  std::optional<Point> At = {};

  json::Value ToJSON() const;  // {"page", "node" (both left out when empty), "x", "y", "at"}
};

struct Comment {
  std::string ID = {};  // "m_" and 12 lower-case hexadecimal digits
  comments::Author Author = {};
  std::string Body = {};  // trimmed
  base::SysTime CreatedAt = {};

  json::Value ToJSON() const;  // {"id", "author", "body", "createdAt"}
};

struct Thread {
  std::string ID = {};  // "c_" and 12 lower-case hexadecimal digits
  comments::Anchor Anchor = {};
  bool Resolved = false;
  std::optional<comments::Author> ResolvedBy = {};  // absent while open
  std::optional<base::SysTime> ResolvedAt = {};  // absent while open
  std::vector<comments::Comment> Comments = {};  // oldest first; never empty

  // The time of the latest activity: the last comment's creation, or the resolution when it
  // is set and strictly later.
  base::SysTime Updated() const;
  // {"id", "anchor", "resolved", "resolvedBy", "resolvedAt" (the three left out when empty),
  // "comments"}
  json::Value ToJSON() const;
};

// Where the engine computed a thread to be: its page and, for a layer pin whose layer has a
// box, its absolute canvas position.
struct Spot {
  std::string Page = {};
  std::optional<Point> At = {};
};

// Times as stored: RFC 3339 in UTC with "Z" and up to nine fraction digits.
std::string FormatTime(base::SysTime t);

// The sidecar file of a document file: its path with ".comments.json" appended.
std::string PathFor(std::string_view docPath);

// The comment threads of one document. Every operation but Path and Relocate loads the file
// first and holds the store's lock for its whole duration, file reads and writes included.
// Every returned Thread is a copy: callers never share anything with the store.
class Store {
 public:
  using Clock = std::function<base::SysTime()>;

  // Reads nothing until the first operation. now defaults to the wall clock; ops are borrowed
  // and must outlive the store.
  explicit Store(std::string docPath, Clock now = nullptr, const fsx::Ops& ops = fsx::SystemOps());
  Store(const Store&) = delete;
  Store& operator=(const Store&) = delete;

  // The sidecar file's path.
  std::string Path() const;
  // Points the store at the document's new path; the caller has already moved the sidecar.
  // The remembered file facts and threads stay.
  void Relocate(std::string docPath);

  // Every thread in file order.
  base::Result<std::vector<Thread>> Threads();
  // A new thread with its first comment, at the end of the list.
  base::Result<Thread> Start(const Anchor& anchor, const Author& author, std::string_view body);
  // Appends a comment; a resolved thread stays resolved.
  base::Result<Thread> Reply(std::string_view threadID, const Author& author,
                             std::string_view body);
  // Sets the resolution (resolved: by author, now) or clears it (both members go).
  base::Result<Thread> Resolve(std::string_view threadID, const Author& author, bool resolved);
  // Removes one comment of its author; the thread goes with its last comment.
  base::Status Delete(std::string_view threadID, std::string_view commentID,
                      const Author& author);
  // Writes computed pages and positions into the anchors of the threads that have a spot.
  // A spot without a position never clears one. True when anything changed (and was written).
  base::Result<bool> Place(const std::map<std::string, Spot, std::less<>>& spots);

 private:
  // The identity and state of the sidecar file at the last read or write.
  struct facts {
    uint64_t dev = 0;
    uint64_t ino = 0;
    int64_t size = 0;
    int64_t mod = 0;  // modification time, nanoseconds since the epoch
    friend bool operator==(const facts&, const facts&) = default;
  };
  // The index of the affected thread, or none.
  using Mutation = std::function<base::Result<std::optional<size_t>>(std::vector<Thread>&)>;

  base::Result<Comment> comment(const Author& author, std::string_view body) const;
  std::string sidecar() const;
  std::string document() const;
  base::Status load();
  base::Status save();
  base::Result<Thread> change(const Mutation& mutate);

  const Clock now_;
  const fsx::Ops& ops_;
  mutable std::mutex pathMu_;  // docPath_ alone, so that Path never waits for file work
  std::string docPath_;
  std::mutex mu_;
  bool loaded_ = false;
  std::optional<facts> read_;
  std::vector<Thread> threads_;
};

}  // namespace vantle::comments
