/*
 * Turns a call's JSON arguments into typed values, stopping at the first one that fails and
 * returning its message as the error. The shared readers check presence and type; the set of
 * allowed kind words is checked here.
 */
#include "desktop/app/facility_args.h"

#include <vector>

#include <fmt/format.h>

namespace vantle::desktop::app {

std::string_view AppVersion() { return VANTLE_DESKTOP_VERSION; }

commands::Arg<DialogArgs> ReadDialogArgs(const commands::Call& call, bool ask) {
  DialogArgs out;
  auto message = commands::ReadString(call, "message");
  if (!message) return std::unexpected(message.error());
  out.message = std::move(*message);

  // Read in the order the page writes them, so the first bad one is named.
  struct Optional {
    std::string_view key;
    std::string* into;
  };
  std::string kind = "info";
  // These point into out and kind, so both must stay in place until the loop ends.
  std::vector<Optional> optional = {{"title", &out.title}, {"kind", &kind}, {"okLabel", &out.ok_label}};
  if (ask) optional.push_back({"cancelLabel", &out.cancel_label});
  for (const auto& o : optional) {
    auto v = commands::ReadOptionalString(call, o.key);
    if (!v) return std::unexpected(v.error());
    // An absent or null key gives an empty optional and keeps the default, but an empty string is
    // a value: a kind of "" replaces "info" and is refused below.
    if (*v) *o.into = std::move(**v);
  }
  if (kind == "info") {
    out.kind = DialogKind::kInfo;
  } else if (kind == "warning") {
    out.kind = DialogKind::kWarning;
  } else if (kind == "error") {
    out.kind = DialogKind::kError;
  } else {
    return std::unexpected(fmt::format(
        "invalid args `kind` for command `{}`: unknown variant `{}`, expected one of `info`, "
        "`warning`, `error`",
        call.name, kind));
  }
  return out;
}

commands::Arg<bool> ReadFullscreen(const commands::Call& call) {
  return commands::ReadBool(call, "fullscreen");
}

}  // namespace vantle::desktop::app
