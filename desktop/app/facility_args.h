// The arguments of the page's window and dialog facilities, read with the same rules and
// messages as command arguments ("invalid args `<key>` for command `<name>`: <reason>").
#pragma once

#include <string>
#include <string_view>

#include "desktop/commands/args.h"
#include "desktop/commands/call.h"

namespace vantle::desktop::app {

enum class DialogKind { kInfo, kWarning, kError };

// "dialog:message" {title, message, kind, okLabel} and "dialog:ask" {..., cancelLabel}: the
// message is required; the rest may be left out (or null) and then read as below.
struct DialogArgs {
  std::string title = "Vantle";
  std::string message;
  DialogKind kind = DialogKind::kInfo;  // "info", "warning" or "error"
  std::string ok_label = "OK";
  std::string cancel_label = "Cancel";  // only asked for by "dialog:ask"
};

commands::Arg<DialogArgs> ReadDialogArgs(const commands::Call& call, bool ask);

// "window:set_fullscreen" {fullscreen}.
commands::Arg<bool> ReadFullscreen(const commands::Call& call);

// The program's version, as the page reads it with "app:version".
std::string_view AppVersion();

}  // namespace vantle::desktop::app
