/*
 * Refuses every request to start the desktop app, whatever the document.
 */
#include "openapp.h"

namespace vantle::cmd {

base::Status launchApp(const std::string& /*file*/) {
  return base::Fail("the Vantle app does not run on linux");
}

}  // namespace vantle::cmd
