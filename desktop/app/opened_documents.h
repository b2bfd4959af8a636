// The opened-documents queue inside the running program: how a hand-over reaches the shared
// `Opened` queue, the page and the window, what take_opened_documents answers, and the
// arguments of the first and of each later launch.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "desktop/app/shared_state.h"
#include "desktop/opened/opened.h"
#include "json/value.h"

namespace vantle::desktop::app {

class Window;

// A receiver that appends to the shared queue at once and posts the page's event and the
// window requests to the event loop. window gives the window "main" or null; it is read on the
// loop. Usable from any thread.
opened::Receiver QueueReceiver(SharedState& state, std::function<Window*()> window);

// Appends paths to the shared queue under its lock, all at once.
void AppendOpened(SharedState& state, std::vector<std::string> paths);

// The command take_opened_documents: the queued paths as an array, leaving the queue empty.
json::Value TakeOpenedDocuments(SharedState& state);

// This process's own arguments for the opened-documents step, the name first: each further
// argument that is not valid UTF-8 is left out (it could never name an acceptable document).
std::vector<std::string> OwnArguments(int argc, char** argv);

// A later launch's arguments as text: invalid bytes become U+FFFD.
std::vector<std::string> LaterArguments(const std::vector<std::string>& raw);

// The working folder of this process, or nothing when it cannot be determined.
std::optional<std::string> WorkingFolder();

}  // namespace vantle::desktop::app
