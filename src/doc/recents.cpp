/*
 * Stores the recent paths as JSON and builds the two listings made from them and from the open
 * documents. Recording a path reads the whole list, edits it and writes it back. The manager's
 * project listing joins the documents folder with the recents and checks each path on disk, while
 * its list of open documents comes from memory alone.
 */
#include "doc/recents.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <utility>

#include "base/gofmt.h"
#include "doc/manager.h"
#include "doc/names.h"
#include "fsx/file.h"
#include "json/parse.h"
#include "json/write.h"

namespace vantle::doc {

json::Value RecentFile::ToJSON() const {
  return json::Value::Record({{"id", ID},
                              {"path", Path},
                              {"name", Name},
                              {"modifiedAt", base::FormatRFC3339Nano(ModifiedAt)},
                              {"open", Open},
                              {"managed", Managed}});
}

RecentsFile::RecentsFile(std::string file, const fsx::Ops& ops) : file_(std::move(file)), ops_(ops) {}

std::vector<std::string> RecentsFile::Paths() const {
  auto bytes = fsx::ReadFile(file_, ops_);
  if (!bytes) return {};
  auto list = json::Parse(*bytes);
  if (!list) return {};
  // One element that is not a string empties the whole result: ["/p/a.vnt",1] gives no paths, not
  // one.
  return json::StringList(*list).value_or(std::vector<std::string>{});
}

void RecentsFile::Rewrite(std::vector<std::string> paths) {
  std::vector<json::Value> items(paths.begin(), paths.end());
  auto text = json::Write(json::Value::Array(std::move(items)));
  // The text is made before the file is opened, because O_TRUNC would already have emptied the old
  // list if serialising failed.
  if (!text) return;
  // Written in place: the list is small, and losing it costs nothing but the list.
  auto f = fsx::Open(file_, O_WRONLY | O_CREAT | O_TRUNC, 0644, ops_);
  if (!f) return;
  (void)f->Write(*text);
  (void)f->Close();
}

void RecentsFile::Record(std::string_view absPath) {
  std::vector<std::string> paths = Paths();
  std::erase(paths, absPath);
  paths.insert(paths.begin(), std::string(absPath));
  if (paths.size() > maxRecents) paths.resize(maxRecents);
  Rewrite(std::move(paths));
}

std::vector<DocInfo> Manager::List() const {
  // The shared pointers are copied under the lock and Info() runs after it is released. The copies
  // keep each document alive even if it leaves docs_ meanwhile.
  std::vector<std::shared_ptr<Document>> open;
  {
    std::lock_guard lock(mu_);
    for (const auto& [id, d] : docs_) open.push_back(d);
  }
  std::vector<DocInfo> infos;
  infos.reserve(open.size());
  for (const auto& d : open) infos.push_back(d->Info());
  std::ranges::sort(infos, {}, &DocInfo::Path);
  return infos;
}

std::vector<std::string> Manager::Recents() const { return recents_->Paths(); }

std::vector<RecentFile> Manager::RecentFiles() {
  // Folder paths come first, so a recent document that is also in the folder keeps its folder
  // position and is listed once.
  std::vector<std::string> paths = documentsFolderPaths();
  for (std::string& path : recents_->Paths()) {
    if (std::ranges::find(paths, path) == paths.end()) paths.push_back(std::move(path));
  }
  std::vector<RecentFile> files;
  for (const std::string& path : paths) {
    // A path that fails the check is left out of this listing only; the stored recents are not
    // changed.
    struct stat st{};
    // Only regular files: a folder, a named pipe or a device under a document's name is no
    // document, and a thumbnail of it would try to read it.
    if (ops_.stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    RecentFile f{.ID = IDFor(path),
                 .Path = path,
                 .Name = DisplayName(path),
                 .ModifiedAt = base::SysTime(std::chrono::duration_cast<base::SysTime::duration>(
                     std::chrono::seconds(st.st_mtim.tv_sec) + std::chrono::nanoseconds(st.st_mtim.tv_nsec))),
                 .Managed = Managed(path)};
    f.Open = Get(f.ID) != nullptr;
    files.push_back(std::move(f));
  }
  return files;
}

}  // namespace vantle::doc
