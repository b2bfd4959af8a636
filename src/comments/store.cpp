/*
 * Keeps the comment threads of one document in memory and in a JSON sidecar beside it. Operations
 * on the threads hold mu_ and call load() first, which reads the file again when its facts have
 * changed. Edits are made on threads_ and written by save(), which replaces the file whole; if
 * either step fails, a snapshot is put back so that memory still equals the disk. Start, Reply,
 * Resolve and Delete go through change(), while Place repeats its steps to avoid needless writes.
 * The path has its own lock, pathMu_, and can be read during a slow operation.
 */
#include <openssl/rand.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <utility>

#include "base/strings.h"
#include "base/utf8.h"
#include "comments/comments.h"
#include "comments/records.h"
#include "fsx/file.h"
#include "fsx/oserror.h"
#include "fsx/path.h"
#include "fsx/replace.h"
#include "json/parse.h"
#include "json/write.h"

namespace vantle::comments {
namespace {

// Six random bytes as twelve lower-case hexadecimal digits after prefix. Uniqueness is left to
// chance: 48 bits among at most a few hundred thousand comments of one file.
std::string newID(std::string_view prefix) {
  std::array<unsigned char, 6> bytes{};
  if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1) {
    // The system's source failed; the ids need not be secret, only distinct.
    static std::atomic<uint64_t> counter{0};
    uint64_t n = std::chrono::steady_clock::now().time_since_epoch().count() + counter++;
    for (auto& b : bytes) b = static_cast<unsigned char>((n >>= 8) & 0xff);
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out(prefix);
  for (unsigned char b : bytes) {
    // High half first: 0xa7 becomes "a7".
    out += kHex[b >> 4];
    out += kHex[b & 0xf];
  }
  return out;
}

int64_t modNanos(const struct stat& st) {
  // One number for both parts: 2 seconds and 5 nanoseconds give 2000000005.
  return static_cast<int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
}

// Gives an index rather than a pointer, since change() needs the position after the edit. If a
// hand-edited file holds an ID twice, the first wins.
std::optional<size_t> findThread(const std::vector<Thread>& threads, std::string_view id) {
  for (size_t i = 0; i < threads.size(); ++i) {
    if (threads[i].ID == id) return i;
  }
  return std::nullopt;
}

// Different when either coordinate differs; a NaN never equals anything.
bool samePoint(const Point& a, const Point& b) { return a.X == b.X && a.Y == b.Y; }

}  // namespace

// Reads nothing yet; the first operation loads the file. An empty clock stands for the real one.
Store::Store(std::string docPath, Clock now, const fsx::Ops& ops)
    : now_(now ? std::move(now) : Clock([] { return base::RealClock().Now(); })),
      ops_(ops),
      docPath_(std::move(docPath)) {}

std::string Store::document() const {
  std::lock_guard lock(pathMu_);
  return docPath_;
}

std::string Store::sidecar() const { return PathFor(document()); }

std::string Store::Path() const { return sidecar(); }

// Takes mu_ first so that the path cannot change between a load and its save. The order matters:
// operations hold mu_ when document() takes pathMu_, and the reverse order here could deadlock.
// The file itself is not moved; if the caller renamed it, its facts still match and the threads in
// memory stay valid.
void Store::Relocate(std::string docPath) {
  std::lock_guard lock(mu_);
  std::lock_guard plock(pathMu_);
  docPath_ = std::move(docPath);
}

// The caller holds mu_. threads_ and read_ are replaced together once everything has decoded, so a
// failure leaves the earlier state and the next call tries again.
base::Status Store::load() {
  const std::string path = sidecar();
  struct stat st {};
  if (ops_.stat(path.c_str(), &st) != 0) {
    const int code = errno;
    // No sidecar means no threads, not an error. read_ is emptied so that a file appearing later
    // is read whatever its facts.
    if (code == ENOENT) {
      threads_.clear();
      read_.reset();
      loaded_ = true;
      return base::Ok();
    }
    return base::Fail(base::Wrap("read comments", fsx::PathError("stat", path, code)));
  }
  // An atomic replacement shows in the inode, an edit in place in the size or time. The facts are
  // taken before the read: if a write lands in between, they are older than the content and the
  // next call reads again.
  const facts now{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino),
                  static_cast<int64_t>(st.st_size), modNanos(st)};
  if (loaded_ && read_ && *read_ == now) return base::Ok();

  const std::string name = fsx::Base(path);
  const auto oversized = [&] {
    return base::Fail(base::Errorw(
        ErrBroken, "{} is {} (larger than {} MB); fix or move it, Vantle leaves it as it is", name,
        ErrBroken, maxFile >> 20));
  };
  // A file of exactly maxFile bytes is still accepted, in step with the limit in save().
  if (now.size > maxFile) return oversized();
  auto broken = [&](const base::Error& why) {
    return base::Fail(base::Errorw(ErrBroken, "{} is {} ({}); fix or move it, Vantle leaves it as it is",
                                   name, ErrBroken, why));
  };
  // Only a regular file is read: a named pipe or a device under the sidecar's name would block
  // the read or never end.
  auto data = fsx::ReadRegularFile(path, static_cast<size_t>(maxFile), ops_);
  if (!data) {
    // The file may have grown between the look and the read.
    if (base::Is(data.error(), fsx::ErrTooLarge)) return oversized();
    if (base::Is(data.error(), fsx::ErrNotRegular)) return broken(data.error());
    // Other failures, such as a refused permission, say nothing about the content, so they are not
    // reported as ErrBroken.
    return base::Fail(base::Wrap("read comments", data.error()));
  }
  auto parsed = json::Parse(*data);
  if (!parsed) return broken(parsed.error());
  auto threads = decodeFile(*parsed);
  if (!threads) return broken(threads.error());
  threads_ = std::move(*threads);
  read_ = now;
  loaded_ = true;
  return base::Ok();
}

// The caller holds mu_. Encoding and the size check come before any work on the disk, so a refusal
// there leaves the old file alone.
base::Status Store::save() {
  auto encoded = encodeFile(threads_);
  if (!encoded) return base::Fail(base::Wrap("encode comments", encoded.error()));
  std::string& data = *encoded;
  data += '\n';
  if (static_cast<int64_t>(data.size()) > maxFile) return base::Fail(ErrFull);

  // The sidecar shares the document's permissions: whoever may read the design may read its
  // notes, and no more.
  mode_t mode = 0644;
  struct stat dst {};
  // The mask keeps the permission bits alone: 0100640 becomes 0640. Without a document the default
  // stands.
  if (ops_.stat(document().c_str(), &dst) == 0) mode = dst.st_mode & 0777;

  const std::string path = sidecar();
  const auto failed = [](const base::Error& e) { return base::Fail(base::Wrap("write comments", e)); };

  // A new name of our own (never a link planted at a guessable name), replaced atomically; the
  // notes are readable by others only once whole.
  auto begun = fsx::Replacement::Begin(path,
                                       {.mode = {.bits = mode, .exact = true},
                                        .tempPattern = "." + fsx::Base(path) + ".*",
                                        .privateUntilWritten = true},
                                       ops_);
  if (!begun) return failed(begun.error());
  if (auto w = begun->Temp().Write(data); !w) return failed(w.error());
  if (auto c = begun->Commit(); !c) return failed(c.error());

  struct stat st {};
  // Remembers the facts of the file just written, so the next load() need not parse it. If the
  // look fails, the save still counts, and forgetting the facts makes the next load() read the
  // file.
  if (ops_.stat(path.c_str(), &st) == 0) {
    read_ = facts{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino),
                  static_cast<int64_t>(st.st_size), modNanos(st)};
    loaded_ = true;
  } else {
    read_.reset();
    loaded_ = false;
  }
  return base::Ok();
}

// Needs no lock, as it does not touch threads_. The length is counted in characters after
// trimming, so white space around a body does not use up the limit.
base::Result<Comment> Store::comment(const Author& author, std::string_view body) const {
  const std::string_view trimmed = base::TrimSpace(body);
  if (trimmed.empty()) return base::Fail(ErrEmpty);
  if (base::utf8::Count(trimmed) > MaxBody) return base::Fail(ErrTooLong);
  return Comment{.ID = newID("m_"),
                 .Author = author,
                 .Body = std::string(trimmed),
                 .CreatedAt = now_()};
}

// mutate edits the list in place and answers with an error to refuse, with the index of the thread
// to return, or with an empty optional when that thread is gone, which gives an empty Thread.
base::Result<Thread> Store::change(const Mutation& mutate) {
  std::lock_guard lock(mu_);
  TRY(load());
  std::vector<Thread> snapshot = threads_;
  auto affected = mutate(threads_);
  base::Status saved = base::Ok();
  if (affected) saved = save();
  // mutate may have edited before it refused, and save() may fail after a good edit; both are
  // undone. read_ still describes the disk, since save() updates it after the commit.
  if (!affected || !saved) {
    threads_ = std::move(snapshot);
    return base::Fail(affected ? saved.error() : affected.error());
  }
  if (!*affected) return Thread{};
  return threads_[**affected];
}

base::Result<std::vector<Thread>> Store::Threads() {
  std::lock_guard lock(mu_);
  TRY(load());
  return threads_;
}

base::Result<Thread> Store::Start(const Anchor& anchor, const Author& author,
                                  std::string_view body) {
  // The body is checked before the lock and the file, so an empty one gives ErrEmpty even when the
  // sidecar is broken.
  Comment first = TRY(comment(author, body));
  std::string id = newID("c_");
  return change([&](std::vector<Thread>& threads) -> base::Result<std::optional<size_t>> {
    if (threads.size() >= MaxThreads) return base::Fail(ErrFull);
    threads.push_back(Thread{.ID = id, .Anchor = anchor, .Comments = {first}});
    return threads.size() - 1;
  });
}

base::Result<Thread> Store::Reply(std::string_view threadID, const Author& author,
                                  std::string_view body) {
  Comment reply = TRY(comment(author, body));
  return change([&](std::vector<Thread>& threads) -> base::Result<std::optional<size_t>> {
    auto i = findThread(threads, threadID);
    if (!i) return base::Fail(ErrNotFound);
    Thread& t = threads[*i];
    if (t.Comments.size() >= MaxComments) return base::Fail(ErrFull);
    if (author.Kind == "agent") {
      size_t byAgents = 0;
      // All agents are counted together, whatever their actor, so one agent can use up the share
      // of another; people are bound by MaxComments alone.
      for (const Comment& c : t.Comments) byAgents += c.Author.Kind == "agent" ? 1 : 0;
      if (byAgents >= MaxAgentComments) return base::Fail(ErrFull);
    }
    t.Comments.push_back(reply);
    return *i;
  });
}

base::Result<Thread> Store::Resolve(std::string_view threadID, const Author& author,
                                    bool resolved) {
  const base::SysTime at = now_();
  return change([&](std::vector<Thread>& threads) -> base::Result<std::optional<size_t>> {
    auto i = findThread(threads, threadID);
    if (!i) return base::Fail(ErrNotFound);
    Thread& t = threads[*i];
    t.Resolved = resolved;
    // Cleared in both directions: reopening leaves neither, and resolving again records the newer
    // person and time.
    t.ResolvedBy.reset();
    t.ResolvedAt.reset();
    if (resolved) {
      t.ResolvedBy = author;
      t.ResolvedAt = at;
    }
    return *i;
  });
}

base::Status Store::Delete(std::string_view threadID, std::string_view commentID,
                           const Author& author) {
  auto done = change([&](std::vector<Thread>& threads) -> base::Result<std::optional<size_t>> {
    auto i = findThread(threads, threadID);
    if (!i) return base::Fail(ErrNotFound);
    auto& list = threads[*i].Comments;
    auto c = std::find_if(list.begin(), list.end(),
                          [&](const Comment& x) { return x.ID == commentID; });
    if (c == list.end()) return base::Fail(ErrNotFound);
    if (!c->Author.same(author)) return base::Fail(ErrNotAuthor);
    list.erase(c);
    // A thread does not outlive its last comment. The erase ends the life of list and c, so
    // nothing may use them after it.
    if (list.empty()) {
      threads.erase(threads.begin() + static_cast<std::ptrdiff_t>(*i));
      return std::optional<size_t>();
    }
    return *i;
  });
  if (!done) return base::Fail(done.error());
  return base::Ok();
}

// Not built on change(), which saves after every accepted edit. Spots for unknown threads have no
// effect, and an empty Page or missing At means "keep what is there". The result is true when
// something was written.
base::Result<bool> Store::Place(const std::map<std::string, Spot, std::less<>>& spots) {
  std::lock_guard lock(mu_);
  TRY(load());
  std::vector<Thread> snapshot = threads_;
  bool changed = false;
  for (Thread& t : threads_) {
    auto s = spots.find(t.ID);
    if (s == spots.end()) continue;
    const Spot& spot = s->second;
    if (!spot.Page.empty() && spot.Page != t.Anchor.Page) {
      t.Anchor.Page = spot.Page;
      changed = true;
    }
    // A NaN counts as different even from itself, so it reaches save(), where the encoder refuses
    // it and the edit is undone.
    if (spot.At && (!t.Anchor.At || !samePoint(*spot.At, *t.Anchor.At))) {
      t.Anchor.At = *spot.At;
      changed = true;
    }
  }
  if (!changed) return false;
  if (auto saved = save(); !saved) {
    threads_ = std::move(snapshot);
    return base::Fail(saved.error());
  }
  return true;
}

}  // namespace vantle::comments
