// The one-time conversion of a home folder from the older layout: flat ".vantle" documents in
// "documents", ".vantle" crash backups in "backup" and prompt attachment folders named
// "agent-upload-..." directly in the home folder. The document manager moves the documents;
// this file renames the crash backups, points the agent sessions at the moved documents and
// their attachments, and moves the attachment folders under "uploads". Everything replaced is
// kept in "backup/migration-<local time>" first, and nothing here ever fails the start.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/log.h"
#include "config/config.h"
#include "doc/manager.h"
#include "doc/migrate.h"

namespace vantle::engine {

// Runs the whole migration when needsMigration says so; every step logs its own failure and
// the next one still runs.
void migrateLayout(const config::Config& cfg, doc::Manager& docs, const base::Logger& log);

// True when the home folder still holds anything of the old layout.
bool needsMigration(const config::Config& cfg);

// Gives every "backup/*.vantle" file the extension ".vnt", never replacing a file that already
// has the new name (such a file stays as it is). Rename failures are joined.
base::Status renameCrashBackups(const config::Config& cfg);

// Adds "workDir" to the session records of moved documents, repoints their event logs at the
// attachment folders' new places and moves those folders under "uploads/<document id>" (or,
// when no session names them, under the backup folder's "uploads"). Failures are joined.
base::Status migrateAgents(const config::Config& cfg, const std::vector<doc::Moved>& moved,
                           std::string_view backup);

// The attachment folder names an event log mentions under home, in order, repeats included.
std::vector<std::string> uploadDirsIn(std::string_view log, std::string_view home);

// The log with the paths into every attachment folder that owners gives to docID moved to
// "<home>/uploads/<docID>/<folder>/".
std::string repointUploads(std::string_view log, std::string_view home,
                           const std::map<std::string, std::string>& owners,
                           std::string_view docID);

// Replaces the file at path with change(old bytes), after keeping the old bytes in
// "<backup>/agents/<file name>" (a hard link, else a 0600 copy). Identical bytes write nothing.
// The new bytes go through path + ".tmp" (0600), flushed before the rename; the folder is
// flushed after it.
base::Status rewrite(const std::string& path, std::string_view backup,
                     const std::function<base::Result<std::string>(std::string_view)>& change);

}  // namespace vantle::engine
