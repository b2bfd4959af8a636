#include "desktop/app/run.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <gtk/gtk.h>

#include "desktop/app/e2e_control.h"
#include "desktop/app/restart.h"
#include "desktop/app/shared_state.h"
#include "desktop/app/window.h"
#include "desktop/commands/dispatcher.h"
#include "desktop/daemon/daemon.h"
#include "json/value.h"
#include "webui/handler.h"

namespace vantle::desktop::app {
namespace {

constexpr const char* kAppId = "app.vantle.desktop";

struct Program {
  RunOptions opts;
  std::string exe;  // resolved at start-up, for a restart
  std::vector<std::string> args;  // the arguments after the program's name
  GtkApplication* app = nullptr;
  SharedState state;
  std::unique_ptr<commands::Dispatcher> dispatcher;
  std::unique_ptr<Window> window;
  std::unique_ptr<E2eControl> control;
  bool setup_failed = false;
  bool restart = false;
};

commands::Bodies makeBodies(Program& p) {
  commands::Bodies b;
  b.restart_app = [&p]() -> commands::Outcome {
    p.restart = true;
    // The answer is sent now; the loop ends a moment later, so that the page still gets it
    // (its delivery needs a few more turns of the loop).
    g_timeout_add(
        200,
        [](gpointer app) {
          g_application_quit(G_APPLICATION(app));
          return G_SOURCE_REMOVE;
        },
        p.app);
    return json::Value();
  };
  // Seams, answered "Command <name> not found" until their bodies land:
  //   take_opened_documents: the opened-documents queue and single instance (Step 77);
  //   pick_document, pick_skill, pick_export_folder, save_text_file, save_binary_file,
  //   save_into_export_folder: file dialogs and save commands (Step 78);
  //   open_url, set_editor_menus: links and editor menus (Step 79).
  return b;
}

void failSetup(Program& p, const std::string& message) {
  std::fprintf(stderr, "Failed to setup app: set-up step failed: %s\n", message.c_str());
  std::fflush(stderr);
  p.setup_failed = true;
}

// The set-up step: once, when the application is the running instance and its loop is ready.
void onStartup(GApplication*, gpointer data) {
  Program& p = *static_cast<Program*>(data);
  p.state.Manage(EditorItems{});
  auto started = daemon::Daemon::start();
  if (!started) {
    failSetup(p, started.error().Text());
    return;
  }
  // A daemon that is never registered is stopped when this value goes.
  std::shared_ptr<daemon::Daemon> d(std::move(*started));
  WindowOptions wo;
  wo.connection_script = d->connection_script();
  wo.files = &webui::Dist();
  wo.dispatcher = p.dispatcher.get();
  if (p.opts.e2e_control) {
    wo.loaded = [&p] {
      if (p.control) return;
      const char* path = std::getenv("VANTLE_E2E_CONTROL");
      if (path == nullptr || *path == '\0') return;
      auto c = E2eControl::Start(path, p.window.get());
      if (!c) {
        std::fprintf(stderr, "vantle-e2e: %s\n", c.error().Text().c_str());
        return;
      }
      p.control = std::move(*c);
    };
  }
  auto w = Window::Build(p.app, std::move(wo));
  if (!w) {
    failSetup(p, w.error().Text());
    return;  // d goes here: the daemon is stopped
  }
  p.window = std::move(*w);
  p.state.ManageShared(d);
  // The documents named on the command line are queued by the opened-documents step (Step 77).
}

int onCommandLine(GApplication*, GApplicationCommandLine* cmd, gpointer data) {
  Program& p = *static_cast<Program*>(data);
  if (g_application_command_line_get_is_remote(cmd)) {
    // A later launch: its arguments are handed over by the single-instance step (Step 77).
    return 0;
  }
  return p.setup_failed ? 1 : 0;
}

}  // namespace

void run(int argc, char** argv, RunOptions opts) {
  std::signal(SIGPIPE, SIG_IGN);
  static Program p;  // lives until the process ends; nothing is torn down behind the exit
  p.opts = opts;
  if (auto exe = ResolveOwnExecutable()) p.exe = *exe;
  for (int i = 1; i < argc; ++i) p.args.emplace_back(argv[i]);

  p.state.Manage(Opened{});
  p.state.Manage(ExportFolder{});
  p.dispatcher = std::make_unique<commands::Dispatcher>(makeBodies(p), PostToMain);

  p.app = gtk_application_new(kAppId, G_APPLICATION_HANDLES_COMMAND_LINE);
  g_signal_connect(p.app, "startup", G_CALLBACK(onStartup), &p);
  g_signal_connect(p.app, "command-line", G_CALLBACK(onCommandLine), &p);
  int status = g_application_run(G_APPLICATION(p.app), argc, argv);

  // The exit: no more commands, then the daemon, then a restart when one was asked for.
  p.control.reset();
  p.dispatcher->Shutdown();
  if (auto d = p.state.FindShared<daemon::Daemon>()) d->stop();
  if (p.restart) {
    ReleaseBusName(G_APPLICATION(p.app));
    if (auto started = StartAgain(p.exe.empty() ? std::string("/proc/self/exe") : p.exe, p.args);
        !started) {
      std::fprintf(stderr, "restart: %s\n", started.error().Text().c_str());
    }
    status = 0;
  }
  std::fflush(stdout);
  std::fflush(stderr);
  std::_Exit(status);
}

}  // namespace vantle::desktop::app
