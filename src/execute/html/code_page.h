// The document around exported HTML code: the head that links the web fonts and, for utility
// classes, loads the utility-class engine in the browser, and a body that stacks the exported
// nodes one below the other.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vantle::execute {

// The public CDN's browser build of the utility-class engine, used until a setting says otherwise.
inline constexpr std::string_view defaultTailwindScriptURL =
    "https://cdn.jsdelivr.net/npm/@tailwindcss/browser@4";

// Sets the address the "html-tailwind" scaffold loads the utility-class engine from (the
// "tailwind_script_url" setting); "" brings the default back. Called once at start.
void SetTailwindScriptURL(std::string url);
// The address in use.
std::string TailwindScriptURL();

// The bodies joined by "\n"; with scaffold, a whole document around them whose head holds the
// font links (each on its own line, no line break added after them), for "html-tailwind" the
// engine's script, and the sheet that centres the nodes with 40 px between them.
std::string assembleHTML(std::string_view format, const std::vector<std::string>& bodies,
                         bool scaffold, std::string_view links);

}  // namespace vantle::execute
