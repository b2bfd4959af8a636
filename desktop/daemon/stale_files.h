// The files a daemon child leaves behind when it ends without its own clean-up (killed or
// crashed): its discovery record "run/daemon.json" and its token file "run/daemon-*.token" in
// the home folder. Left in place, they announce a daemon that is gone and keep its token on disk.
#pragma once

#include <string>
#include <string_view>

namespace vantle::desktop::daemon {

// The daemon's home folder as it finds it: VANTLE_HOME unless blank, else ".vantle" in HOME;
// "" when neither is set.
std::string HomeFolder();

// Removes, in home's "run" folder, the discovery record when it names pid (a record another
// daemon wrote since is left alone) and every "daemon-*.token" file holding exactly token.
void RemoveStaleFiles(std::string_view home, int pid, std::string_view token);

}  // namespace vantle::desktop::daemon
