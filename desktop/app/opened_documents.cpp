/*
 * Carries document paths from a launch to the page by way of a locked queue in the shared state.
 * The receiver appends at once on the caller's thread; its other two steps post work to the main
 * loop, where the page gets an event that carries no paths, which it fetches by taking the queue.
 * The remaining functions turn launch arguments and the working folder into text.
 */
#include "desktop/app/opened_documents.h"

#include <unistd.h>

#include <cerrno>
#include <memory>

#include <gtk/gtk.h>

#include "desktop/app/window.h"
#include "desktop/project_files/file_names.h"

namespace vantle::desktop::app {

void AppendOpened(SharedState& state, std::vector<std::string> paths) {
  auto queue = state.Find<Opened>();
  // Without a managed queue the paths are dropped.
  if (queue == nullptr) return;
  queue->With([&](Opened& o) {
    o.paths.insert(o.paths.end(), std::make_move_iterator(paths.begin()),
                   std::make_move_iterator(paths.end()));
  });
}

json::Value TakeOpenedDocuments(SharedState& state) {
  json::Value out = json::Value::Array();
  auto queue = state.Find<Opened>();
  if (queue == nullptr) return out;
  for (auto& p : queue->With([](Opened& o) { return opened::take(o); })) {
    out.Push(json::Value(std::move(p)));
  }
  return out;
}

opened::Receiver QueueReceiver(SharedState& state, std::function<Window*()> window) {
  // Shared, because a posted task can run after the receiver itself is gone.
  auto win = std::make_shared<std::function<Window*()>>(std::move(window));
  opened::Receiver r;
  // Holds state by reference, so state must outlive the receiver.
  r.append = [&state](std::vector<std::string> paths) { AppendOpened(state, std::move(paths)); };
  r.announce = [win] {
    PostToMain([win] {
      if (Window* w = (*win)()) w->Emit("open-documents", "null");
    });
  };
  r.bring_forward = [win] {
    PostToMain([win] {
      Window* w = (*win)();
      if (w == nullptr) return;
      // Un-minimized first: presenting alone leaves an iconified window iconified under some
      // window managers.
      gtk_window_deiconify(w->gtk_window());
      gtk_window_present(w->gtk_window());
    });
  };
  return r;
}

std::vector<std::string> OwnArguments(int argc, char** argv) {
  std::vector<std::string> out;
  for (int i = 0; i < argc; ++i) {
    if (argv[i] == nullptr) continue;
    if (i == 0) {
      out.push_back(project_files::LossyUtf8(argv[0]));  // the name keeps its place
    } else if (g_utf8_validate(argv[i], -1, nullptr)) {
      out.emplace_back(argv[i]);
    }
  }
  return out;
}

std::vector<std::string> LaterArguments(const std::vector<std::string>& raw) {
  std::vector<std::string> out;
  out.reserve(raw.size());
  for (const auto& a : raw) out.push_back(project_files::LossyUtf8(a));
  return out;
}

std::optional<std::string> WorkingFolder() {
  std::string buf(4096, '\0');
  while (getcwd(buf.data(), buf.size()) == nullptr) {
    // The buffer doubles from 4096 bytes; the last try is at 2 MiB, the first size above the 1 MiB
    // limit.
    if (errno != ERANGE || buf.size() > (1u << 20)) return std::nullopt;
    buf.resize(buf.size() * 2);
  }
  // Cuts off the zero bytes after the path.
  buf.resize(std::char_traits<char>::length(buf.c_str()));
  return buf;
}

}  // namespace vantle::desktop::app
