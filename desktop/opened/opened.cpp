/*
 * Turns launch arguments into paths, keeps those that name documents and hands them on through a
 * Receiver's callbacks, and empties the queue for its reader. No lock is taken here.
 */
#include "desktop/opened/opened.h"

#include <utility>

#include "desktop/project_files/file_names.h"

namespace vantle::desktop::opened {

std::vector<std::string> from_args(const std::vector<std::string>& args, std::string_view folder) {
  std::vector<std::string> out;
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a.starts_with('-')) continue;
    // With no folder to join to, a relative argument is kept as it stands.
    if (a.starts_with('/') || folder.empty()) {
      out.push_back(a);
    } else if (folder.ends_with('/')) {
      out.push_back(std::string(folder) + a);
    } else {
      out.push_back(std::string(folder) + "/" + a);
    }
  }
  return out;
}

void receive(const Receiver& to, const std::vector<std::string>& paths) {
  std::vector<std::string> kept;
  for (const auto& p : paths) {
    if (auto doc = project_files::document_path(p)) kept.push_back(std::move(*doc));
  }
  if (kept.empty()) return;
  // Queue first, then announce: a page that answers the event at once must find the paths waiting.
  if (to.append) to.append(std::move(kept));
  if (to.announce) to.announce();
  if (to.bring_forward) to.bring_forward();
}

std::vector<std::string> take(Opened& queue) {
  std::vector<std::string> out;
  out.swap(queue.paths);
  return out;
}

}  // namespace vantle::desktop::opened
