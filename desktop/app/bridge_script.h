// The script that gives the app's pages the command channel: window.__VANTLE_DESKTOP__, frozen,
// with invoke(name, args), invokeRaw(name, bytes, headers) and listen(event, handler) → stop.
// It runs at document start in the top frame of app pages only, before the page's own scripts.
#pragma once

#include <string>
#include <string_view>

namespace vantle::desktop::app {

const std::string& BridgeScript();

// The script that hands one event to the page's listeners (evaluated in the main frame).
std::string EmitScript(std::string_view event, std::string_view payload_json);

}  // namespace vantle::desktop::app
