// Reading a command's named arguments. Every failure is the text the page receives:
//   invalid args `<key>` for command `<command>`: <reason>
// where the reason is a missing key, a bytes payload where a value was expected, or the JSON
// reader's complaint about the value.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "desktop/commands/call.h"
#include "desktop/project_files/save_kind.h"

namespace vantle::desktop::commands {

template <class T>
using Arg = std::expected<T, std::string>;

Arg<std::string> ReadString(const Call& call, std::string_view key);
Arg<bool> ReadBool(const Call& call, std::string_view key);
// A string that may be left out: a missing key or null gives nothing.
Arg<std::optional<std::string>> ReadOptionalString(const Call& call, std::string_view key);
// A kind name of project_files::SaveKind, matched exactly.
Arg<project_files::SaveKind> ReadKind(const Call& call, std::string_view key);

}  // namespace vantle::desktop::commands
