// open_url: opens a link from the web client in the user's default application, but only a link
// on the allow-list, and never waits for the opener.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "desktop/external/allow_list.h"

namespace vantle::desktop::external {

// Starts the opener with the link as its one argument. An error (the system's text) when it
// cannot be started; what the opener then does is not reported.
using Opener = std::function<base::Status(const std::string& link)>;

// The desktop's default link opener: "xdg-open", found on PATH and started without a shell,
// with this process's standard streams; it is reaped in the background once it ends.
base::Status StartXdgOpen(const std::string& link);

// Refuses a link off the list with "not an allowed link: <link>" (the link unchanged) without
// starting anything; otherwise hands it to the opener and succeeds as soon as it started.
base::Status open_url(std::string_view link, const AllowList& list, const Opener& opener);

}  // namespace vantle::desktop::external
