#include "icons/remote.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <map>
#include <mutex>

#include "base/context.h"
#include "fsx/dirs.h"
#include "fsx/file.h"
#include "fsx/path.h"
#include "fsx/rename.h"
#include "fsx/replace.h"
#include "icons/parse_svg.h"
#include "icons/remote_testing.h"

namespace vantle::icons {
namespace {

using namespace std::chrono_literals;

// How long a failed icon rests before it is tried again.
constexpr auto remoteRetryAfter = 5min;
// The most of an answer that is read; the rest is cut off.
constexpr size_t kMaxAnswer = 256 * 1024;

// Guards everything below; held only for these variables, never across disk or network.
std::mutex remoteMu;
std::string remoteDir;                          // empty: off
std::optional<netguard::Client> remoteClient;   // none: off
std::string remoteBase{kRemoteBase};
base::Clock* remoteClock = &base::RealClock();
std::map<std::string, Icon, std::less<>> remoteIcons;                 // cache key → icon
std::map<std::string, base::SteadyTime, std::less<>> remoteFailed;    // cache key → last failure

const base::Error errCut{"answer cut"};
const base::Error errStatus{"not 200"};

// The first 256 KiB of the answer at address, when it is 200. Errors: "download icon: <cause>"
// for a transport failure, "download icon <address>: status <n>" for another status.
base::Result<std::string> download(const netguard::Client& client, const std::string& address) {
  std::string body;
  int status = 0;
  netguard::Request req;
  req.url = address;
  req.on_body = [&](const netguard::Response& head, std::string_view chunk) -> base::Status {
    status = head.status;
    if (status != 200) return base::Fail(errStatus);  // the body is of no use
    const size_t room = kMaxAnswer - body.size();
    body.append(chunk.substr(0, room));
    if (chunk.size() > room) return base::Fail(errCut);
    return base::Ok();
  };
  auto resp = client.Do(base::Background(), req);
  if (!resp) {
    if (base::Is(resp.error(), errCut)) return body;
    if (!base::Is(resp.error(), errStatus)) return base::Fail(base::Wrap("download icon", resp.error()));
  } else {
    status = resp->status;
  }
  if (status != 200) return base::Failf("download icon {}: status {}", address, status);
  return body;
}

// Replaces path with data through a sibling temporary file of its own (two downloads of one
// icon may write at once), so that readers never see half a file. Any failure leaves nothing
// behind. Unflushed: it is a cache, and a lost entry is downloaded again.
void writeCache(const std::string& path, std::string_view data) {
  (void)fsx::ReplaceFile(path, data,
                         {.tempPattern = fsx::Base(path) + ".tmp-*",
                          .syncFile = false,
                          .syncFolder = false});
}

}  // namespace

void SetRemote(std::string cacheDir, netguard::Client client, std::string cdnBase,
               base::Clock& clock) {
  std::lock_guard lock(remoteMu);
  remoteDir = std::move(cacheDir);
  remoteClient = std::move(client);
  remoteBase = cdnBase.empty() ? std::string(kRemoteBase) : std::move(cdnBase);
  remoteClock = &clock;
}

int materialWeight(double weight) {
  if (!(weight > 0)) return 0;
  const double w = std::round(weight / 100) * 100;  // std::round: half away from zero
  return static_cast<int>(std::clamp(w, 100.0, 700.0));
}

std::optional<Icon> materialAt(std::string_view version, std::string_view variant,
                               std::string_view key, int weight) {
  const std::string cacheKey =
      std::to_string(weight) + "/" + std::string(variant) + "/" + std::string(key);
  std::string dir, cdn;
  std::optional<netguard::Client> client;
  base::Clock* clock = nullptr;
  std::optional<base::SteadyTime> failed;
  {
    std::lock_guard lock(remoteMu);
    if (auto it = remoteIcons.find(cacheKey); it != remoteIcons.end()) return it->second;
    dir = remoteDir;
    client = remoteClient;
    cdn = remoteBase;
    clock = remoteClock;
    if (auto it = remoteFailed.find(cacheKey); it != remoteFailed.end()) failed = it->second;
  }
  if (dir.empty() || !client || version.empty()) return std::nullopt;
  if (failed && clock->Since(*failed) < remoteRetryAfter) return std::nullopt;

  const bool filled = variant.ends_with("-fill");
  const std::string_view style = filled ? variant.substr(0, variant.size() - 5) : variant;
  const std::string file = std::string(key) + (filled ? "-fill" : "");
  const std::string folder =
      fsx::Join({dir, "material-" + std::string(version) + "-" + std::to_string(weight), style});
  const std::string path = fsx::Join({folder, file + ".svg"});

  std::optional<Icon> icon;
  if (auto cached = fsx::ReadFile(path)) {
    // A cached file is final: one that does not parse is never fetched again.
    icon = parseSVG(*cached);
  } else {
    const std::string address = cdn + "/@material-symbols/svg-" + std::to_string(weight) + "@" +
                                std::string(version) + "/" + std::string(style) + "/" + file +
                                ".svg";
    if (auto markup = download(*client, address)) {
      icon = parseSVG(*markup);
      // Only markup that parsed is kept: a bad or cut answer is asked for again after the rest.
      if (icon && fsx::MkdirAll(folder, 0755)) writeCache(path, *markup);
    }
  }

  std::lock_guard lock(remoteMu);
  if (icon) {
    remoteIcons.insert_or_assign(cacheKey, *icon);
    return icon;
  }
  remoteFailed.insert_or_assign(cacheKey, clock->Steady());
  return std::nullopt;
}

namespace testing {

void ResetRemote() {
  std::lock_guard lock(remoteMu);
  remoteDir.clear();
  remoteClient.reset();
  remoteBase = kRemoteBase;
  remoteClock = &base::RealClock();
  remoteIcons.clear();
  remoteFailed.clear();
}

}  // namespace testing

}  // namespace vantle::icons
