// The toolkit facilities that the page calls on the command channel by names holding ":"
// ("window:minimize", "dialog:ask", "app:version", "updater:check"...): a table from name to
// handler. A name that is not in the table is refused exactly like an unknown command.
//
// To offer a facility, add one line where the program fills the table (run.cpp):
//   facilities.Add("area:name", [](const commands::Call& call, commands::Answer answer) {...});
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "desktop/commands/call.h"
#include "desktop/schemes/schemes.h"

namespace vantle::desktop::app {

// Runs on the event-loop thread. Must call answer exactly once, at once or later (a dialog
// answers when the user closes it). call.payload holds the named arguments or a raw body.
using FacilityHandler = std::function<void(const commands::Call& call, commands::Answer answer)>;

class Facilities {
 public:
  // Adds name; a later Add of the same name replaces the handler.
  void Add(std::string name, FacilityHandler handler);
  bool Has(std::string_view name) const;
  // Hands the call to its handler, or refuses it with "Command <name> not found".
  void Dispatch(const schemes::Facility& facility, commands::Answer answer) const;

 private:
  std::map<std::string, FacilityHandler, std::less<>> handlers_;
};

}  // namespace vantle::desktop::app
