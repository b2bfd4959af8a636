// A raw body of the command channel left unread by the window: the request's body stream, read
// later on the job thread of the command that takes it.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gio/gio.h>

#include "desktop/commands/call.h"
#include "desktop/commands/dispatcher.h"

namespace vantle::desktop::dialogs {

// Whether a request with these headers (names in lower case) carries a raw body: its media type
// is "application/octet-stream".
bool IsRawBodyRequest(const std::vector<std::pair<std::string, std::string>>& headers);

// A reader over stream, which it takes over (null: an empty body). The declared length is the
// request's "content-length" when it holds a number. The stream is read from whichever thread
// reads the body, one read at a time, and released on the event loop through post.
std::shared_ptr<commands::BodyReader> GioBodyReader(
    GInputStream* stream, const std::vector<std::pair<std::string, std::string>>& headers,
    commands::PostToLoop post);

}  // namespace vantle::desktop::dialogs
