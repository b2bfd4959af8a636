// The two small files that let other processes find a running daemon: the discovery record
// "run/daemon.json" (address, token file, process id) and the token file "run/daemon-*.token".
#pragma once

#include <string>

#include "base/error.h"
#include "base/log.h"
#include "config/config.h"

namespace vantle::cmd {

// <home>/run/daemon.json.
std::string discoveryPath(const config::Config& cfg);

// Creates an owner-only token file holding exactly the token's bytes and returns its path.
base::Result<std::string> writeTokenFile(const config::Config& cfg);

// Writes {"listen", "tokenFile"?, "pid"} compactly, owner-only and atomically; returns the path.
base::Result<std::string> writeDiscovery(const config::Config& cfg);

// The text of the discovery record when it names another daemon that still runs; "" when there
// is none. Read before writeDiscovery replaces it, so that removeDiscovery can put it back.
std::string otherLiveRecord(const config::Config& cfg);

// Deletes the discovery file only when the record in it names this process, so a daemon that
// started later and replaced it keeps its own record. When this daemon had replaced the record
// of an earlier one (replaced, from otherLiveRecord) that still runs, that record is written
// back instead: the earlier daemon stays findable after a later one stops first.
void removeDiscovery(const std::string& path, const std::string& replaced = "");

// Adopts a live daemon's address (and token, when none is set) from the discovery file;
// returns its process id, or 0 when there is none.
int useDiscovery(config::Config& cfg, const base::Logger& log);

// {"anthropic","gemini","openai","recraft","unsplash"}: which services have a key.
std::string providerSummary(const config::Config& cfg);

}  // namespace vantle::cmd
