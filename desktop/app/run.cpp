#include "desktop/app/run.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtk/gtk.h>

#include "desktop/app/e2e_control.h"
#include "desktop/app/facilities.h"
#include "desktop/app/menu_keys.h"
#include "desktop/app/opened_documents.h"
#include "desktop/app/restart.h"
#include "desktop/app/shared_state.h"
#include "desktop/app/usage.h"
#include "desktop/app/window.h"
#include "desktop/app/window_facilities.h"
#include "desktop/commands/dispatcher.h"
#include "desktop/daemon/daemon.h"
#include "desktop/daemon/stale_files.h"
#include "desktop/dialogs/export_folder.h"
#include "desktop/dialogs/file_commands.h"
#include "desktop/dialogs/gtk_dialogs.h"
#include "desktop/external/open_url.h"
#include "desktop/menu/menu.h"
#include "desktop/opened/opened.h"
#include "desktop/project_files/file_names.h"
#include "desktop/updater/build_settings.h"
#include "desktop/updater/facility.h"
#include "json/value.h"
#include "webui/handler.h"

namespace vantle::desktop::app {
namespace {

constexpr const char* kAppId = "app.vantle.desktop";

struct Program {
  RunOptions opts;
  std::string exe;  // resolved at start-up, for a restart
  std::vector<std::string> args;  // the arguments after the program's name
  std::vector<std::string> launch_args;  // all of them, the name first, valid text only
  GtkApplication* app = nullptr;
  SharedState state;
  std::unique_ptr<commands::Dispatcher> dispatcher;
  Facilities facilities;  // "window:*", "dialog:*", "app:version", "updater:*"
  std::unique_ptr<updater::Facility> updater;  // works on a thread of its own
  std::unique_ptr<Window> window;
  std::unique_ptr<E2eControl> control;
  bool setup_failed = false;
  bool restart = false;
  // What the restart passes on, when not this launch's own arguments.
  std::optional<std::vector<std::string>> restart_args;
  // The daemon child ended by itself; nothing the page asks of it can work until a restart.
  bool daemon_ended = false;
};

// The one program of this process; it lives until the process ends, and nothing is torn down
// behind the exit.
Program& programOf() {
  static Program p;
  return p;
}

// Asks the loop to end; the exit then stops the daemon and, when marked, starts the program
// again. A moment passes first, so that an answer just sent to the page still reaches it.
void quitSoon(Program& p) {
  g_timeout_add(
      200,
      [](gpointer app) {
        g_application_quit(G_APPLICATION(app));
        return G_SOURCE_REMOVE;
      },
      p.app);
}

// On the loop, when the daemon child has ended by itself: its files go, the page is told, and
// a person sees why on standard error too.
void onDaemonEnded(Program& p) {
  if (p.daemon_ended) return;
  p.daemon_ended = true;
  std::fprintf(stderr, "vantle: the Vantle daemon stopped unexpectedly; restart Vantle\n");
  std::fflush(stderr);
  if (auto d = p.state.FindShared<daemon::Daemon>()) {
    daemon::RemoveStaleFiles(daemon::HomeFolder(), d->pid(), d->token);
  }
  if (p.window) {
    // A page loaded from now on (a reload) must not call the old address with the old token
    // even once: another program may have the port by now.
    p.window->ReplaceConnectionScript(daemon::EndedConnectionScript());
    p.window->Emit("daemon-ended", "null");
  }
}

// The page failed again right after it was loaded again: a native box, since the page cannot
// show anything, offers the restart that a reload in a loop would never give.
void askRestartAfterPageFailures(Program& p, const std::string& reason) {
  GtkWindow* parent = p.window ? p.window->gtk_window() : nullptr;
  GtkWidget* dialog = gtk_message_dialog_new(
      parent, static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
      GTK_MESSAGE_ERROR, GTK_BUTTONS_NONE, "The Vantle window stopped working.");
  gtk_message_dialog_format_secondary_text(
      GTK_MESSAGE_DIALOG(dialog),
      "Its page stopped twice in a short time (%s), so it is not loaded again. Your projects are "
      "kept by Vantle's background service. Restart Vantle to go on working.",
      reason.c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), "Vantle");
  gtk_dialog_add_button(GTK_DIALOG(dialog), "Quit Vantle", GTK_RESPONSE_CLOSE);
  gtk_dialog_add_button(GTK_DIALOG(dialog), "Restart Vantle", GTK_RESPONSE_ACCEPT);
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
  g_signal_connect(dialog, "response", G_CALLBACK(+[](GtkDialog* d, gint response, gpointer) {
                     Program& p = programOf();
                     gtk_widget_destroy(GTK_WIDGET(d));
                     // Closing the box any other way quits too: the window behind it is dead.
                     if (response == GTK_RESPONSE_ACCEPT) p.restart = true;
                     quitSoon(p);
                   }),
                   nullptr);
  gtk_widget_show_all(dialog);
}

commands::Bodies makeBodies(Program& p) {
  commands::Bodies b;
  b.restart_app = [&p]() -> commands::Outcome {
    p.restart = true;
    // The answer is sent now; the loop ends a moment later, so that the page still gets it
    // (its delivery needs a few more turns of the loop).
    quitSoon(p);
    return json::Value();
  };
  b.take_opened_documents = [&p]() -> commands::Outcome { return TakeOpenedDocuments(p.state); };
  b.open_url = [](const std::string& url) -> commands::Outcome {
    auto st = external::open_url(url, external::BuiltInAllowList(), external::StartXdgOpen);
    if (!st) return std::unexpected(st.error().Text());
    return json::Value();
  };
  b.set_editor_menus = [&p](bool enabled) -> commands::Outcome {
    auto items = p.state.Find<EditorItems>();
    if (items == nullptr) return json::Value();
    auto st = items->With([&](EditorItems& e) { return menu::set_editor_menus(e, enabled); });
    if (!st) return std::unexpected(st.error().Text());
    return json::Value();
  };
  // The file dialogs, transient for the window, and the six commands that use them or write.
  auto file_dialogs = std::make_shared<dialogs::GtkDialogs>(
      [&p]() -> GtkWindow* { return p.window ? p.window->gtk_window() : nullptr; }, PostToMain);
  dialogs::FileCommands::Install(std::make_shared<const dialogs::FileCommands>(
                                     file_dialogs, p.state.FindShared<dialogs::ExportFolder>()),
                                 b);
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
  wo.facility = [&p](const schemes::Facility& f, commands::Answer answer) {
    p.facilities.Dispatch(f, std::move(answer));
  };
  wo.page_failed_again = [&p](const std::string& reason) { askRestartAfterPageFailures(p, reason); };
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
  d->watch([] { PostToMain([] { onDaemonEnded(programOf()); }); });
  InstallMenuKeys(*p.window);
  // The documents named on the command line; without a working folder they are ignored.
  if (auto folder = WorkingFolder()) {
    opened::receive(QueueReceiver(p.state, [&p] { return p.window.get(); }),
                    opened::from_args(p.launch_args, *folder));
  }
}

int onCommandLine(GApplication*, GApplicationCommandLine* cmd, gpointer data) {
  Program& p = *static_cast<Program*>(data);
  if (g_application_command_line_get_is_remote(cmd)) {
    // A later launch: its arguments and working folder, then it ends with status 0.
    gint argc = 0;
    gchar** argv = g_application_command_line_get_arguments(cmd, &argc);
    std::vector<std::string> raw;
    for (gint i = 0; i < argc; ++i) raw.emplace_back(argv[i]);
    g_strfreev(argv);
    const gchar* cwd = g_application_command_line_get_cwd(cmd);
    std::string folder = project_files::LossyUtf8(cwd != nullptr ? cwd : "");
    std::vector<std::string> paths = opened::from_args(LaterArguments(raw), folder);
    if (p.daemon_ended) {
      // This window cannot open anything any more: the program starts again, with a daemon of
      // its own, and takes along the documents still waiting and the ones handed over now.
      std::vector<std::string> docs;
      json::Value queued = TakeOpenedDocuments(p.state);
      for (size_t i = 0; queued.IsArray() && i < queued.Size(); ++i) {
        docs.push_back(queued.At(i).AsString());
      }
      for (const std::string& path : paths) {
        if (project_files::document_path(path)) docs.push_back(path);
      }
      if (!p.restart) {
        p.restart = true;
        p.restart_args = std::move(docs);
        quitSoon(p);
      }
      return 0;
    }
    opened::receive(QueueReceiver(p.state, [&p] { return p.window.get(); }), paths);
    return 0;
  }
  return p.setup_failed ? 1 : 0;
}

}  // namespace

void run(int argc, char** argv, RunOptions opts) {
  std::signal(SIGPIPE, SIG_IGN);
  {
    std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    if (auto info = InfoRequested(args)) {
      std::fputs(info->c_str(), stdout);
      std::fflush(stdout);
      std::_Exit(0);
    }
  }
  // Windows without a title of their own (the file dialogs) show the product's name.
  g_set_application_name("Vantle");
  Program& p = programOf();
  p.opts = opts;
  if (auto exe = ResolveOwnExecutable()) p.exe = *exe;
  for (int i = 1; i < argc; ++i) p.args.emplace_back(argv[i]);
  p.launch_args = OwnArguments(argc, argv);

  p.state.Manage(Opened{});
  p.state.ManageShared(std::make_shared<dialogs::ExportFolder>());
  p.dispatcher = std::make_unique<commands::Dispatcher>(makeBodies(p), PostToMain);
  // The toolkit facilities the page calls by name; any other name is refused as not found.
  AddWindowFacilities(p.facilities, [&p] { return p.window.get(); });
  p.facilities.Add("app:daemon_running", [&p](const commands::Call&, commands::Answer answer) {
    answer(json::Value(!p.daemon_ended));
  });
  // Why the page was loaded again after its web process ended, once, for that page to say so.
  p.facilities.Add("app:page_reloaded", [&p](const commands::Call&, commands::Answer answer) {
    std::optional<std::string> reason;
    if (p.window) reason = p.window->TakeReloadNotice();
    answer(reason ? json::Value(*reason) : json::Value());
  });
  // The updater installs over the executable resolved now, which restart_app starts again.
  p.updater = std::make_unique<updater::Facility>(
      updater::ProgramOptions(p.exe, opts.e2e_update), PostToMain);
  for (std::string_view name : updater::kFacilityNames) {
    p.facilities.Add(std::string(name), [name, &p](const commands::Call&, commands::Answer answer) {
      p.updater->Handle(name, std::move(answer));
    });
  }

  p.app = gtk_application_new(kAppId, G_APPLICATION_HANDLES_COMMAND_LINE);
  g_signal_connect(p.app, "startup", G_CALLBACK(onStartup), &p);
  g_signal_connect(p.app, "command-line", G_CALLBACK(onCommandLine), &p);
  int status = g_application_run(G_APPLICATION(p.app), argc, argv);

  // The exit: no more commands, then the daemon, then a restart when one was asked for.
  p.control.reset();
  p.dispatcher->Shutdown();
  p.updater->Shutdown();
  if (auto d = p.state.FindShared<daemon::Daemon>()) d->stop();
  if (p.restart) {
    ReleaseBusName(G_APPLICATION(p.app));
    if (auto started = StartAgain(p.exe.empty() ? std::string("/proc/self/exe") : p.exe,
                                  p.restart_args.value_or(p.args));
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
