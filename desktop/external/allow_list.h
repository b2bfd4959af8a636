// The links the program hands to the desktop's opener: one feedback mail address and eight web
// hosts, fixed when the program is built (build settings, see CMakeLists.txt). The web client's
// table of outside links (web/src/desktop/links.ts) must name the same ones.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vantle::desktop::external {

struct AllowList {
  std::string feedback_address;
  std::vector<std::string> hosts;
};

// The values this program was built with.
const AllowList& BuiltInAllowList();

// Whether the link may be opened, judged as plain text byte by byte (nothing is parsed,
// decoded or normalised):
// - "mailto:" and the feedback address, alone or followed by "?" and a query whose parameters
//   (split at "&") are each "subject=..." or "body=..." (mail programs honour others, such as
//   attachments or copies, that no link of ours carries);
// - "https://" and a host part (up to the first "/", "?" or "#") equal to an allowed host;
//   whatever follows the host part is not looked at.
bool Allowed(std::string_view link, const AllowList& list);

}  // namespace vantle::desktop::external
