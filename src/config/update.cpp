/*
 * Merges a patch into config.json as a generic JSON object, not by way of a Config record, so keys
 * that Config does not know survive. The file is read, patched in memory and encoded before the
 * disk is touched. The new text then goes to a temporary file that takes the place of the old one
 * in a single move.
 */
#include <string>
#include <string_view>

#include "config/config.h"
#include "fsx/dirs.h"
#include "fsx/oserror.h"
#include "fsx/replace.h"
#include "json/parse.h"
#include "json/write.h"

namespace vantle::config {

base::Status Update(std::string_view home, const json::Value& patch, const fsx::Ops& ops) {
  const std::string path = Path(home);

  json::Value settings = json::Value::Object();
  if (auto data = fsx::ReadFile(path, ops)) {
    auto doc = json::Parse(*data);
    if (!doc) return base::Fail(base::Wrap("parse config.json", doc.error()));
    if (!doc->IsObject()) {
      return base::Fail(base::Wrap(
          "parse config.json", base::Error("json: cannot unmarshal a non-object into settings")));
    }
    settings = std::move(*doc);
  } else if (!fsx::IsNotExist(data.error())) {
    // Going on with the empty object here would replace settings that exist but could not be read.
    // Only a missing file counts as empty.
    return base::Fail(base::Wrap("read config.json", data.error()));
  }

  // Null removes a key, and any other value replaces the old one whole; nested objects are not
  // merged.
  for (const auto& [key, value] : patch.Members()) {
    if (value.IsNull()) {
      settings.Erase(key);
    } else {
      settings.Set(key, value);
    }
  }

  auto text = json::Write(settings, {.indent = true});
  if (!text) return base::Fail(base::Wrap("encode config.json", text.error()));
  text->push_back('\n');

  if (auto made = fsx::MkdirAll(home, 0755, ops); !made) {
    return base::Fail(base::Wrapf(made.error(), "create home {}", home));
  }

  // Settings are rewritten rarely and by hand; the file is not flushed before the move, nor
  // the folder after it.
  auto created = fsx::Replacement::Begin(path,
                                         {.mode = {.bits = 0600, .exact = true},
                                          .tempPattern = ".config-*.json",
                                          .syncFile = false,
                                          .syncFolder = false},
                                         ops);
  if (!created) return base::Fail(base::Wrap("create temp config", created.error()));
  // From here on the temporary name goes away on every way out, unless it became config.json.
  fsx::Replacement& f = *created;
  if (auto wrote = f.Temp().Write(*text); !wrote) {
    return base::Fail(base::Wrap("write temp config", wrote.error()));
  }
  // Closing can still report a failed write, so it must succeed before the old file is replaced.
  if (auto closed = f.Close(); !closed) {
    return base::Fail(base::Wrap("close temp config", closed.error()));
  }
  if (auto moved = f.Commit(); !moved) {
    return base::Fail(base::Wrap("replace config.json", moved.error()));
  }
  return base::Ok();
}

}  // namespace vantle::config
