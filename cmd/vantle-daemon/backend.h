// What the switching backend of the mcp command works through: the five document operations
// that both an engine in this process and a running daemon offer.
#pragma once

#include <memory>
#include <string>

#include "base/context.h"
#include "base/error.h"
#include "engine/engine.h"
#include "execute/engine.h"
#include "json/value.h"
#include "mcp/remote.h"

namespace vantle::cmd {

class engineBackend {
 public:
  virtual ~engineBackend() = default;
  virtual base::Result<json::Value> Comments(const base::Context& ctx, const std::string& path,
                                             const std::string& page, bool resolved) = 0;
  virtual base::Result<execute::RunResult> Execute(const base::Context& ctx, const std::string& path,
                                                const execute::Request& req) = 0;
  virtual base::Result<json::Value> ReplyComment(const base::Context& ctx, const std::string& path,
                                                 const std::string& threadID,
                                                 const std::string& body) = 0;
  virtual base::Result<std::string> Skill(const base::Context& ctx, const std::string& name) = 0;
  virtual base::Result<json::Value> State(const base::Context& ctx, const std::string& path) = 0;
};

// A document path as both halves read it: a relative one is taken against dir (when set) or
// the working folder, then made absolute and clean.
base::Result<std::string> resolveDocPath(const std::string& dir, const std::string& path);

// An engine in this process. Every operation opens the document again (opening an open
// document returns it); an error from opening comes back unchanged.
class localBackend : public engineBackend {
 public:
  localBackend(std::shared_ptr<engine::Engine> eng, std::string dir)
      : eng(std::move(eng)), dir(std::move(dir)) {}

  std::shared_ptr<engine::Engine> eng;
  // Folder for relative document paths (VANTLE_WORKDIR), as the daemon's half has it.
  std::string dir;

  base::Result<json::Value> Comments(const base::Context& ctx, const std::string& path,
                                     const std::string& page, bool resolved) override;
  base::Result<execute::RunResult> Execute(const base::Context& ctx, const std::string& path,
                                        const execute::Request& req) override;
  base::Result<json::Value> ReplyComment(const base::Context& ctx, const std::string& path,
                                         const std::string& threadID,
                                         const std::string& body) override;
  base::Result<std::string> Skill(const base::Context& ctx, const std::string& name) override;
  base::Result<json::Value> State(const base::Context& ctx, const std::string& path) override;

  // Some open document holds a generation that is still pending.
  virtual bool generating() const;
  // Closes the engine: its documents are saved and their cross-process locks released.
  virtual void close();

 private:
  base::Result<std::shared_ptr<doc::Document>> open(const base::Context& ctx,
                                                    const std::string& path);
};

// A running daemon, over its HTTP API.
class remoteEngine : public engineBackend {
 public:
  explicit remoteEngine(mcp::RemoteBackend backend) : remote(std::move(backend)) {}

  mcp::RemoteBackend remote;

  base::Result<json::Value> Comments(const base::Context& ctx, const std::string& path,
                                     const std::string& page, bool resolved) override {
    return remote.Comments(ctx, path, page, resolved);
  }
  base::Result<execute::RunResult> Execute(const base::Context& ctx, const std::string& path,
                                        const execute::Request& req) override {
    return remote.Execute(ctx, path, req);
  }
  base::Result<json::Value> ReplyComment(const base::Context& ctx, const std::string& path,
                                         const std::string& threadID,
                                         const std::string& body) override {
    return remote.ReplyComment(ctx, path, threadID, body);
  }
  base::Result<std::string> Skill(const base::Context& ctx, const std::string& name) override {
    return remote.Skill(ctx, name);
  }
  base::Result<json::Value> State(const base::Context& ctx, const std::string& path) override {
    return remote.State(ctx, path);
  }
};

}  // namespace vantle::cmd
