// The comment threads of the engine: one store per document id, each with the pin follower of
// the open document it was last asked for, the authors of comments, the page and canvas
// position of every pin, the "comments" event, and the two views agents get. The comment
// routes, the agents' tools and the agent runs' prompts all go through it.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "agent/prompt_context.h"
#include "agent/records.h"
#include "base/clock.h"
#include "base/context.h"
#include "base/error.h"
#include "comments/comments.h"
#include "doc/document.h"
#include "json/value.h"
#include "schema/document.h"

namespace vantle::engine {

class Engine;

// A comment pinned on something that is not a layer.
inline const base::Error ErrNoLayer{"no such layer"};

// Comment threads. The author is the context's actor: none or "user" is the user, any other
// actor an agent session. Store errors come back unchanged, and no "comments" event is sent
// for a failed operation. Built and closed by the Engine, which it borrows for the user's
// name, the agent sessions and the renderer.
class CommentService {
 public:
  explicit CommentService(Engine& eng);
  ~CommentService();
  CommentService(const CommentService&) = delete;
  CommentService& operator=(const CommentService&) = delete;

  // The document's store, made on first use together with its pin follower.
  std::shared_ptr<comments::Store> Store(doc::Document& d);
  comments::Author CommentAuthor(std::string_view actor) const;
  // A pin on a node that is not a layer fails with ErrNoLayer.
  base::Result<comments::Thread> StartComment(const base::Context& ctx, doc::Document& d,
                                              comments::Anchor anchor, std::string_view body);
  base::Result<comments::Thread> ReplyComment(const base::Context& ctx, doc::Document& d,
                                              std::string_view threadID, std::string_view body);
  // The reply_comment tool's answer: {"thread", "reply"}.
  base::Result<json::Value> AgentReply(const base::Context& ctx, doc::Document& d,
                                       std::string_view threadID, std::string_view body);
  // Always resolved by the user: only people resolve threads.
  base::Result<comments::Thread> ResolveComment(const base::Context& ctx, doc::Document& d,
                                                std::string_view threadID, bool resolved);
  base::Status DeleteComment(const base::Context& ctx, doc::Document& d,
                             std::string_view threadID, std::string_view commentID);
  // The agents' view of the threads (the get_comments tool): at most 50, newest first.
  base::Result<json::Value> AgentComments(const base::Context& ctx, doc::Document& d,
                                          std::string_view page, bool resolved);
  // The digest of the page's open threads for an agent's prompt (at most 20, newest first)
  // and the number of open threads on the page.
  std::pair<std::vector<agent::Comment>, int> promptComments(doc::Document& d,
                                                             const schema::Document& tree,
                                                             std::string_view page);
  // Queues "comments" {"thread", "actor", "node"} on the document's bus.
  void commented(doc::Document& d, std::string_view threadID, std::string_view node,
                 std::string_view actor);
  // Writes the current page and canvas position of every pin into the store; with changed
  // node ids (nullopt: all), only when one of them may have moved a pin. True when pins moved.
  base::Result<bool> placeComments(doc::Document& d, comments::Store& store,
                                   const std::optional<std::vector<std::string>>& changed);
  // The clock of new comments and of the pin followers' placement timer; the real clock
  // unless a test sets another before the first comment operation. Borrowed.
  void SetCommentClock(base::Clock& clock) { clock_ = &clock; }

  // Makes the store of a document just opened or created, with its follower.
  void attach(const std::shared_ptr<doc::Document>& d);
  // Points the document's comment store, when one exists, at its renamed file.
  void relocate(std::string_view id, const std::string& path);
  // Stops every pin follower (the stop signal closes once) and waits for it; later stores
  // get none.
  void close();

 private:
  struct entry;
  void follow(std::weak_ptr<doc::Document> d, std::shared_ptr<comments::Store> store,
              doc::Subscription sub, base::Context stop);

  Engine& eng_;
  base::Clock* clock_ = &base::RealClock();
  // The stores by document id. Stores stay until the service goes; stop_ ends every follower.
  std::mutex mu_;
  std::map<std::string, std::shared_ptr<entry>, std::less<>> stores_;
  base::Context stop_;
  base::CancelFunc closeStop_;
  std::once_flag closeOnce_;
};

// The name an agent session signs its comments with: the backend's name (the probed one, else
// the registered one), then " · " and the model's display name when the session or the
// backend names a model.
std::string agentLabel(const agent::SessionInfo& session,
                       const std::optional<agent::BackendStatus>& probed, std::string_view backendName);

// Whether a change of these node ids may have moved a pin of threads: an id gone from the
// tree, one inside a component (its instances may show it anywhere), or one in the top-level
// layer of a pinned node.
bool pinsMayMove(const schema::Document& tree, const std::vector<comments::Thread>& threads,
                 const std::vector<std::string>& changed);

}  // namespace vantle::engine
