/*
 * Carries an update through three steps that share state under one mutex. Check stores the offered
 * release in found_, Download fetches that release's archive and moves it into signed_ once the
 * signature verifies, and Install unpacks signed_ over the program. The two optionals enforce the
 * order: Download fails without found_, and Install fails without signed_.
 */
#include "desktop/updater/updater.h"

#include <fmt/format.h>

#include <chrono>

#include "base/gofmt.h"
#include "desktop/updater/signature.h"
#include "netguard/client.h"

namespace vantle::desktop::updater {
namespace {

constexpr auto kManifestTimeout = std::chrono::seconds(60);

netguard::Client MakeClient(const Options& opts) {
  netguard::ClientOptions co;
  co.https_only = true;
  // The address is the build's own (and tests serve from loopback), not one a document names.
  co.allow_private = true;
  co.ca_file = opts.ca_file;
  return netguard::Client(std::move(co));
}

std::string StatusText(const netguard::Response& r) {
  return r.reason.empty() ? fmt::format("status {}", r.status)
                          : fmt::format("status {} {}", r.status, r.reason);
}

}  // namespace

Updater::Updater(Options opts) : opts_(std::move(opts)) {}

base::Result<std::optional<Release>> Updater::Check(const base::Context& ctx) {
  std::lock_guard lock(mu_);
  if (opts_.manifest_url.empty() || opts_.public_key.empty())
    return base::Fail(std::string(kNotSetUp));
  // Tested before any request, so a malformed key is reported without touching the network.
  if (!ValidPublicKey(opts_.public_key)) {
    return base::Fail("check for updates: the build's public key is not an Ed25519 key");
  }
  auto current = Version::Parse(opts_.current_version);
  if (!current) {
    return base::Fail(fmt::format("check for updates: this build's version {} is not a version",
                                  base::Quote(opts_.current_version)));
  }
  netguard::Request req;
  req.url = opts_.manifest_url;
  req.max_body = opts_.max_manifest;
  // The 60 seconds bound only the manifest fetch; Download passes the caller's context on
  // unchanged.
  auto [tctx, cancel] = base::WithTimeout(ctx, kManifestTimeout);
  auto resp = MakeClient(opts_).Do(tctx, req);
  cancel();
  if (!resp) return base::Fail(base::Wrap("check for updates", resp.error()));
  if (resp->status != 200) {
    return base::Fail(fmt::format("check for updates: {}", StatusText(*resp)));
  }
  auto release = ReadManifest(resp->body, *current);
  if (!release) return base::Fail(base::Wrap("check for updates", release.error()));
  // Overwritten even when nothing is offered, and signed_ goes with it, so an archive of an
  // earlier release cannot be installed after a new check. A failed check returns above and
  // changes neither.
  found_ = *release;
  signed_.reset();
  return *release;
}

base::Status Updater::Download(const base::Context& ctx) {
  std::lock_guard lock(mu_);
  if (!found_) return base::Fail("download update: no update found: check for updates first");
  netguard::Request req;
  req.url = found_->url;
  req.max_body = opts_.max_archive;
  auto resp = MakeClient(opts_).Do(ctx, req);
  if (!resp) return base::Fail(base::Wrap("download update", resp.error()));
  if (resp->status != 200) return base::Fail(fmt::format("download update: {}", StatusText(*resp)));
  // Nothing is opened, unpacked or written before the signature holds.
  if (auto ok = VerifySignature(opts_.public_key, resp->body, found_->signature); !ok) {
    return base::Fail(base::Wrap("download update", ok.error()));
  }
  signed_ = std::move(resp->body);
  return {};
}

base::Status Updater::Install() {
  std::lock_guard lock(mu_);
  if (!signed_) return base::Fail("install update: nothing downloaded: download the update first");
  InstallOptions io;
  io.exe = opts_.exe;
  io.max_entry = opts_.max_archive;
  io.ops = opts_.ops;
  // A failure returns before the resets below, so Install can be tried again without another
  // download.
  if (auto ok = InstallArchive(*signed_, io); !ok) {
    return base::Fail(base::Wrap("install update", ok.error()));
  }
  // Installed once; a second install would need a new download.
  signed_.reset();
  found_.reset();
  return {};
}

base::Status Updater::DownloadAndInstall(const base::Context& ctx) {
  // Both steps lock mu_ themselves, and std::mutex is not recursive, so this method must not hold
  // it.
  if (auto ok = Download(ctx); !ok) return ok;
  return Install();
}

}  // namespace vantle::desktop::updater
