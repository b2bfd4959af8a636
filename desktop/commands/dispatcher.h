// The command dispatcher: recognises the program's ten commands, reads their arguments and runs
// their bodies. The four quick commands run at once on the event-loop thread; the six that open
// dialogs or write files run each on a job thread of a bounded pool, so the event loop never
// waits for a dialog or a write, and answer back on the event loop when done.
#pragma once

#include <array>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "desktop/commands/call.h"
#include "desktop/project_files/save_kind.h"

namespace vantle::desktop::commands {

inline constexpr std::array<std::string_view, 10> kCommandNames = {
    "open_url",         "restart_app",      "set_editor_menus",   "take_opened_documents",
    "pick_document",    "pick_skill",       "pick_export_folder", "save_text_file",
    "save_binary_file", "save_into_export_folder",
};

// The text that refuses a call to a name the dispatcher does not know.
std::string NotFoundMessage(std::string_view name);

// The answer a job gets when the program exits before it finished.
inline constexpr std::string_view kExiting = "The program is closing.";

// Runs fn on the event-loop thread some time later. Must be callable from any thread.
using PostToLoop = std::function<void(std::function<void()>)>;

// What an asynchronous body may use on its job thread.
struct JobContext {
  // Requested when the program exits; a body waiting for something should give up.
  std::stop_token stop;
  // Runs fn on the event-loop thread (where dialogs must run).
  PostToLoop post;
};

// The bodies of the commands. The synchronous ones run on the event-loop thread; the
// asynchronous ones on a job thread. An empty function answers "Command <name> not found" (it
// is not part of this program).
struct Bodies {
  std::function<Outcome(const std::string& url)> open_url;
  std::function<Outcome()> restart_app;
  std::function<Outcome(bool enabled)> set_editor_menus;
  std::function<Outcome()> take_opened_documents;

  std::function<Outcome(const JobContext&)> pick_document;
  std::function<Outcome(const JobContext&, bool folder)> pick_skill;
  std::function<Outcome(const JobContext&)> pick_export_folder;
  std::function<Outcome(const JobContext&, const std::string& file_name,
                        const std::string& contents, project_files::SaveKind kind)>
      save_text_file;
  // body is null when the call carried JSON instead of a raw body.
  std::function<Outcome(const JobContext&, const RawBody* body)> save_binary_file;
  std::function<Outcome(const JobContext&, const RawBody* body)> save_into_export_folder;
};

class Dispatcher {
 public:
  // max_jobs bounds the job threads; further asynchronous calls wait for a free one.
  Dispatcher(Bodies bodies, PostToLoop post, size_t max_jobs = 8);
  // Shuts down.
  ~Dispatcher();
  Dispatcher(const Dispatcher&) = delete;
  Dispatcher& operator=(const Dispatcher&) = delete;

  // Handles one call on the event-loop thread. Returns false, answering nothing, when the name
  // is not one of the commands (the caller refuses it with NotFoundMessage). Otherwise answer is
  // called exactly once: at once for a synchronous command or an argument error, later (through
  // post) for an asynchronous one.
  bool Dispatch(Call call, Answer answer);

  // Runs job on a job thread like an asynchronous command's body: the channel's own work that
  // must not run on the event loop (reading a part of a large body). answer is called once.
  using Job = std::function<Outcome(const JobContext&)>;
  void RunJob(Job job, Answer answer);

  // On the event-loop thread, at exit: every call still pending is answered with kExiting, job
  // threads are asked to stop and joined, and later calls are answered with kExiting at once.
  void Shutdown();

 private:
  struct Pending;
  void work(std::stop_token stop);

  Bodies bodies_;
  PostToLoop post_;
  const size_t max_jobs_;

  std::mutex mu_;
  std::condition_variable_any wake_;
  bool closed_ = false;
  size_t idle_ = 0;
  std::deque<std::pair<Job, std::shared_ptr<Pending>>> queue_;
  std::vector<std::shared_ptr<Pending>> pending_;  // answered on the loop or by Shutdown
  std::vector<std::jthread> threads_;
};

}  // namespace vantle::desktop::commands
