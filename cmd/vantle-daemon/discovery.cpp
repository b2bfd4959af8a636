/*
 * Publishes a running daemon's address, token file and process id in the run directory, and reads
 * them back for processes that want to attach. A starting daemon saves the text from
 * otherLiveRecord, then calls writeDiscovery, and passes both the path and the saved text to
 * removeDiscovery when it stops. A client calls useDiscovery, which edits the config it is given.
 * Records of dead processes are ignored, and the pid in the record decides who may remove it.
 */
#include "discovery.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "base/strings.h"
#include "fsx/dirs.h"
#include "fsx/file.h"
#include "fsx/path.h"
#include "json/parse.h"
#include "json/value.h"
#include "json/write.h"
#include "privatefile/privatefile.h"
#include "proc/alive.h"

namespace vantle::cmd {

namespace {

std::string runDir(const config::Config& cfg) { return fsx::Join({cfg.Home, "run"}); }

struct record {
  std::string listen;
  std::string tokenFile;
  int pid = 0;
};

// Fails when the file cannot be read or is not a JSON object. A member that is absent or has the
// wrong type just keeps its default, so callers must check for an empty listen and a pid of 0.
base::Result<record> readRecord(const std::string& path) {
  std::string text = TRY_WRAP("read discovery file", fsx::ReadFile(path));
  json::Value v = TRY_WRAP("decode discovery file", json::Parse(text));
  if (!v.IsObject()) return base::Fail("decode discovery file: not an object");
  record r;
  if (const json::Value* l = v.Find("listen"); l != nullptr && l->IsString()) r.listen = l->AsString();
  if (const json::Value* t = v.Find("tokenFile"); t != nullptr && t->IsString()) {
    r.tokenFile = t->AsString();
  }
  if (const json::Value* p = v.Find("pid"); p != nullptr && p->IsNumber()) {
    r.pid = static_cast<int>(p->AsNumber());
  }
  return r;
}

}  // namespace

std::string discoveryPath(const config::Config& cfg) {
  return fsx::Join({runDir(cfg), "daemon.json"});
}

base::Result<std::string> writeTokenFile(const config::Config& cfg) {
  if (auto st = fsx::MkdirAll(runDir(cfg), 0700); !st) {
    return base::Fail(base::Wrap("create run dir", st.error()));
  }
  auto created = privatefile::CreateTemp(runDir(cfg), "daemon-*.token");
  if (!created) return base::Fail(base::Wrap("create token file", created.error()));
  fsx::File f = std::move(*created);
  // The path is kept apart because the unlink calls below need it after the file is closed.
  const std::string path = f.Path();
  if (auto st = f.Write(cfg.Token); !st) {
    (void)f.Close();  // the write already failed; the file goes
    ::unlink(path.c_str());
    return base::Fail(base::Wrap("write token file", st.error()));
  }
  // A failed close can mean the bytes were not stored, so it is treated like a failed write and
  // the file is removed.
  if (auto st = f.Close(); !st) {
    ::unlink(path.c_str());
    return base::Fail(base::Wrap("close token file", st.error()));
  }
  return path;
}

base::Result<std::string> writeDiscovery(const config::Config& cfg) {
  const std::string path = discoveryPath(cfg);
  if (auto st = fsx::MkdirAll(fsx::Dir(path), 0700); !st) {
    return base::Fail(base::Wrap("create run dir", st.error()));
  }
  json::Value rec = json::Value::Record();
  rec.Set("listen", cfg.Listen);
  if (!cfg.TokenFile.empty()) rec.Set("tokenFile", cfg.TokenFile);
  rec.Set("pid", static_cast<double>(::getpid()));
  std::string text = TRY(json::Write(rec));
  if (auto st = privatefile::WriteFile(path, text); !st) {
    return base::Fail(base::Wrapf(st.error(), "write {}", path));
  }
  return path;
}

std::string otherLiveRecord(const config::Config& cfg) {
  const std::string path = discoveryPath(cfg);
  auto r = readRecord(path);
  if (!r || r->pid <= 0 || r->pid == ::getpid() || !proc::Alive(r->pid)) return "";
  // The raw text is returned, not rebuilt from the parsed record, so it can be put back byte for
  // byte.
  auto text = fsx::ReadFile(path);
  return text ? *text : "";
}

void removeDiscovery(const std::string& path, const std::string& replaced) {
  if (path.empty()) return;
  auto r = readRecord(path);
  if (!r || r->pid != ::getpid()) return;
  if (!replaced.empty()) {
    auto before = json::Parse(replaced);
    const json::Value* pid = before && before->IsObject() ? before->Find("pid") : nullptr;
    // The earlier daemon may have stopped since its text was saved, so its pid is tested again. If
    // it is gone or the write fails, the unlink below runs, and the file does not go on naming
    // this process.
    if (pid != nullptr && pid->IsNumber() && proc::Alive(static_cast<int>(pid->AsNumber())) &&
        privatefile::WriteFile(path, replaced)) {
      return;
    }
  }
  ::unlink(path.c_str());
}

int useDiscovery(config::Config& cfg, const base::Logger& log) {
  auto r = readRecord(discoveryPath(cfg));
  if (!r || r->listen.empty() || r->pid <= 0) return 0;
  if (!proc::Alive(r->pid)) {
    log.Info("mcp: ignoring stale daemon discovery file", {{"pid", r->pid}});
    return 0;
  }
  cfg.Listen = r->listen;
  // A token already set wins over the file's. If the token file cannot be read, the address is
  // still adopted and the token stays empty.
  if (!r->tokenFile.empty() && cfg.Token.empty()) {
    if (auto tok = fsx::ReadFile(r->tokenFile)) cfg.Token = std::string(base::TrimSpace(*tok));
  }
  log.Info("mcp: found running daemon", {{"addr", r->listen}});
  return r->pid;
}

std::string providerSummary(const config::Config& cfg) {
  json::Value rec = json::Value::Record();
  // Only whether a key is set goes in, so the keys themselves do not reach the log line that
  // carries this text.
  rec.Set("anthropic", !cfg.AnthropicKey.empty());
  rec.Set("gemini", !cfg.GeminiAPIKey.empty());
  rec.Set("openai", !cfg.OpenAIAPIKey.empty());
  rec.Set("recraft", !cfg.RecraftAPIKey.empty());
  rec.Set("unsplash", !cfg.UnsplashKey.empty());
  auto text = json::Write(rec);
  return text ? *text : std::string();
}

}  // namespace vantle::cmd
