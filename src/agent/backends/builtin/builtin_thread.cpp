// The built-in agent's thread files, attachments and image trimming.
#include <fmt/format.h>

#include <set>
#include <string>
#include <utility>

#include "agent/backends/builtin/builtin.h"
#include "agent/ids.h"
#include "agent/write_file_atomic.h"
#include "base/base64.h"
#include "base/gofmt.h"
#include "fsx/dirs.h"
#include "fsx/file.h"
#include "fsx/path.h"
#include "providers/media.h"

namespace vantle::agent {

// Only 16 to 64 lowercase hex digits pass, so no slash or dot can reach the file names that load
// and save build from the id.
bool matchesThreadIDPattern(std::string_view id) {
  if (id.size() < 16 || id.size() > 64) return false;
  for (char c : id) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

// The id must pass matchesThreadIDPattern, or save returns without writing and load refuses it.
std::string newThreadID() { return randomHex(16); }

base::Result<std::string> dataURL(std::string_view path) {
  auto data = fsx::ReadFile(path);
  if (!data) return base::Fail(base::Wrap("read attachment", data.error()));
  std::string type;
  // Cut to the part after the last slash, so a dot in a folder name is not read as an extension:
  // "/a.b/photo" gives "photo", whose type then comes from its bytes.
  const std::string_view name =
      path.substr(path.rfind('/') == std::string_view::npos ? 0 : path.rfind('/') + 1);
  if (const size_t dot = name.rfind('.'); dot != std::string_view::npos) {
    type = providers::mimeForExt(name.substr(dot + 1));
  }
  if (type.empty()) type = providers::sniffContentType(*data);
  return "data:" + type + ";base64," + base::EncodeBase64(*data);
}

// Walks back from the newest message: the first one with images keeps them all, older ones get a
// note instead. With 2, 0 and 1 images in order, the last message keeps its 1 and the first ends
// in "[2 earlier image(s) left out]".
void keepLastImages(std::vector<chatMessage>& history) {
  bool kept = false;
  for (auto it = history.rbegin(); it != history.rend(); ++it) {
    if (it->images.empty()) continue;
    if (!kept) {
      kept = true;
      continue;
    }
    it->content += fmt::format("\n[{} earlier image(s) left out]", it->images.size());
    it->images.clear();
  }
}

base::Result<std::vector<chatMessage>> Builtin::load(std::string_view thread) const {
  if (dir.empty()) return base::Fail("the built-in agent keeps no conversations; start a new one");
  // Only a well-formed id may name a file: anything else could lead out of the folder.
  if (!matchesThreadIDPattern(thread)) {
    return base::Failf("invalid conversation id {}", base::Quote(thread));
  }
  auto text = fsx::ReadFile(fsx::Join({dir, std::string(thread) + ".json"}));
  if (!text) return base::Fail(base::Wrap("read conversation", text.error()));
  auto history = decodeThread(*text);
  if (!history) return base::Fail(base::Wrap("parse conversation", history.error()));
  return history;
}

// history is a copy, so the closing answers added here reach the file but not the caller's
// messages. Failures are dropped silently.
void Builtin::save(std::string_view thread, std::vector<chatMessage> history) const {
  if (dir.empty() || !matchesThreadIDPattern(thread)) return;
  // A thread whose last calls have no answer would be refused by the service when resumed.
  for (auto it = history.rbegin(); it != history.rend(); ++it) {
    if (it->role != "assistant") continue;
    std::set<std::string> answered;
    for (const chatMessage& m : history) {
      if (!m.toolCallID.empty()) answered.insert(m.toolCallID);
    }
    std::vector<chatMessage> closing;
    for (const chatToolCall& c : it->toolCalls) {
      if (answered.contains(c.id)) continue;
      closing.push_back(chatMessage{
          .role = "tool", .content = "Stopped by the user before this ran.", .toolCallID = c.id});
    }
    // Appending can move the vector's storage and invalidate the iterator, so the answers are
    // gathered first and the loop ends right after.
    for (chatMessage& m : closing) history.push_back(std::move(m));
    break;
  }
  auto text = encodeThread(history);
  if (!text) return;
  if (!fsx::MkdirAll(dir, 0700)) return;
  (void)writeFileAtomic(fsx::Join({dir, std::string(thread) + ".json"}), *text);
}

}  // namespace vantle::agent
