// Documents handed to the program from outside (its own command line, or a later launch's)
// on their way to the web client: the arguments' rule, the queue they wait in, and the hand-over
// that tells the page and brings the window forward. The page takes the queue when it starts
// and on each "open-documents" event, so nothing is lost while it loads and nothing comes twice.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace vantle::desktop::opened {

// The queue of document paths waiting for the web client, in order of arrival, as received
// (not normalised, possibly repeated). Shared state: whoever holds it guards it with one lock.
struct Opened {
  std::vector<std::string> paths;
};

// The paths named by an argument list (the program's name first) run in folder: options (any
// argument beginning with "-") are skipped and never take a value; the others are joined to the
// folder unless absolute. Nothing is normalised or checked on disk.
std::vector<std::string> from_args(const std::vector<std::string>& args, std::string_view folder);

// What the hand-over does to the running program. Each may be called from any thread.
struct Receiver {
  // Appends the paths at the end of the queue, all of them under one hold of its lock.
  std::function<void(std::vector<std::string>)> append;
  // Tells the page that documents wait ("open-documents"). Failures are not reported.
  std::function<void()> announce;
  // Un-minimizes, shows and focuses the window, when there is one. Failures are not reported.
  std::function<void()> bring_forward;
};

// Keeps the paths that are documents (.vnt or .vantle, valid UTF-8) and, when any is left,
// queues them, tells the page and brings the window forward. Never fails.
void receive(const Receiver& to, const std::vector<std::string>& paths);

// Takes the whole queue, leaving it empty. The caller holds the queue's lock.
std::vector<std::string> take(Opened& queue);

}  // namespace vantle::desktop::opened
