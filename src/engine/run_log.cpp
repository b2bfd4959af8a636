/*
 * Turns one script request and its result into a line of JSON and appends it to the file of its
 * document. The path, the record and the writing are separate steps, and a failure in one ends the
 * call before the next begins.
 */
#include "engine/run_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "base/gofmt.h"
#include "fsx/dirs.h"
#include "fsx/path.h"
#include "json/write.h"

namespace vantle::engine {
namespace {

json::Value stringArray(const std::vector<std::string>& items) {
  // A default Value is null, so an empty list is logged as null and not as [].
  if (items.empty()) return json::Value();
  json::Value list = json::Value::Array();
  for (const std::string& s : items) list.Push(s);
  return list;
}

}  // namespace

// Trashing a project unlinks the file at this same path, so writer and cleanup stay in step
// through this function.
std::string sessionLogPath(std::string_view home, std::string_view docID) {
  return fsx::Join({home, "sessions", std::string(docID) + ".jsonl"});
}

json::Value runLogLine(base::SysTime now, std::string_view docPath, const execute::Request& req,
                       const execute::RunResult& res) {
  json::Value names;
  if (!res.names.empty()) {
    names = json::Value::Object();
    for (const auto& [name, id] : res.names) names.Set(name, id);
  }
  return json::Value::Record({
      {"ts", base::FormatRFC3339(now, base::LocalOffset(now))},
      {"doc", std::string(docPath)},
      {"input", req.input},
      {"editId", req.editID},
      {"success", res.success},
      {"names", names},
      {"logs", stringArray(res.logs)},
      {"warnings", stringArray(res.warnings)},
      {"error", res.error},
      {"files", stringArray(res.files)},
  });
}

void logSession(std::string_view home, std::string_view docID, std::string_view docPath,
                const execute::Request& req, const execute::RunResult& res, base::SysTime now) {
  const std::string path = sessionLogPath(home, docID);
  if (!fsx::MkdirAll(fsx::Dir(path), 0700)) return;
  // Encoded before the file is opened, so a failure here does not leave an empty log behind.
  auto text = json::Write(runLogLine(now, docPath, req, res));
  if (!text) return;
  text->push_back('\n');
  const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return;
  // One write per line: with O_APPEND each lands whole at the end of the file.
  ssize_t n;
  // EINTR with a result of -1 means nothing was written, so trying again cannot duplicate the
  // line.
  do {
    n = ::write(fd, text->data(), text->size());
  } while (n < 0 && errno == EINTR);
  ::close(fd);
}

}  // namespace vantle::engine
