/*
 * Runs document operations on an engine in this process. The four that take a path first turn it
 * into an absolute name, open the document under that name, then hand it to the engine; TRY
 * returns early with the error if resolving or opening fails. Skill lookups need no document and
 * go straight to the engine.
 */
#include "backend.h"

#include <filesystem>
#include <system_error>

#include "doc/actor.h"

namespace vantle::cmd {

base::Result<std::string> resolveDocPath(const std::string& dir, const std::string& path) {
  std::filesystem::path p(path);
  // An absolute path ignores dir; with no dir, absolute() below supplies the working folder.
  if (!path.starts_with("/") && !dir.empty()) p = std::filesystem::path(dir) / p;
  std::error_code ec;
  std::filesystem::path abs = std::filesystem::absolute(p, ec);
  if (ec) return base::Fail(base::Wrap("resolve " + path, base::Error(ec.message())));
  // Works on the text alone: "/work/d/sub/../b.vnt" becomes "/work/d/b.vnt" without resolving
  // symlinks, and the file need not exist yet.
  std::string clean = abs.lexically_normal().string();
  // Normalising keeps a trailing slash, which would give one document two names, "/work/d/x/" and
  // "/work/d/x". The size check keeps the root "/" from becoming empty.
  if (clean.size() > 1 && clean.back() == '/') clean.pop_back();
  return clean;
}

base::Result<std::shared_ptr<doc::Document>> localBackend::open(const base::Context& ctx,
                                                                const std::string& path) {
  std::string abs = TRY(resolveDocPath(dir, path));
  return eng->Open(ctx, abs);
}

base::Result<execute::RunResult> localBackend::Execute(const base::Context& ctx,
                                                    const std::string& path,
                                                    const execute::Request& req) {
  auto d = TRY(open(ctx, path));
  return eng->Execute(ctx, *d, req);
}

base::Result<json::Value> localBackend::State(const base::Context& ctx, const std::string& path) {
  auto d = TRY(open(ctx, path));
  return eng->AppState(ctx, *d);
}

base::Result<std::string> localBackend::Skill(const base::Context&, const std::string& name) {
  return eng->Skills().Get(name);
}

base::Result<json::Value> localBackend::Comments(const base::Context& ctx,
                                                 const std::string& path, const std::string& page,
                                                 bool resolved) {
  auto d = TRY(open(ctx, path));
  return eng->Comments().AgentComments(ctx, *d, page, resolved);
}

base::Result<json::Value> localBackend::ReplyComment(const base::Context& ctx,
                                                     const std::string& path,
                                                     const std::string& threadID,
                                                     const std::string& body) {
  auto d = TRY(open(ctx, path));
  // Whoever runs this program is an outside caller, not the user at the canvas.
  return eng->Comments().AgentReply(doc::WithActor(ctx, "external"), *d, threadID, body);
}

bool localBackend::generating() const { return eng->Docs().Generating(); }

void localBackend::close() { eng->Close(); }

}  // namespace vantle::cmd
