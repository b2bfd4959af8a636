// Import(source, parent): turns a web page, or a text of HTML, into a frame of editable layers
// appended to parent ("document": the run's active page) in the snippet's working tree, so it
// is committed, undone and retried with the rest of the snippet. An address is fetched through
// the engine's guarded client; the page's style sheets, scripts and images are not.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "execute/runtime.h"
#include "json/value.h"

namespace vantle::execute {

// The largest page read; the rest of a longer one is cut off without an error.
inline constexpr size_t maxImportedPage = 8 << 20;

inline constexpr std::string_view importWarning =
    "Import uses inline styles and semantic defaults only; class-based CSS and images are not "
    "fetched.";

// Import, in the order the design API defines it.
std::vector<apiFunction> htmlImportAPI();

// Import(source, parent): the new frame's id.
base::Result<json::Value> importHTML(runtimeState& st, apiCall& call);

// The page at url through the engine's guarded client: (text, the address that answered after
// redirects). A status of 300 or more fails with "status N"; a refused private address with a
// hint naming the allow_private_fetch setting.
struct fetchedPage {
  std::string text;
  std::string url;
};
base::Result<fetchedPage> fetchHTML(const runtimeState& st, std::string_view url);

}  // namespace vantle::execute
