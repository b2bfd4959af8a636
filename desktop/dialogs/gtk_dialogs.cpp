#include "desktop/dialogs/gtk_dialogs.h"

#include <cctype>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

namespace vantle::desktop::dialogs {
namespace {

// One dialog's answer, shared by the job thread that waits and the loop that delivers it.
struct Pending {
  std::mutex mu;
  std::condition_variable_any cv;
  bool done = false;
  base::Result<DialogAnswer> answer = DialogAnswer();
  // Touched only on the event loop: the dialog while it is open, and the request's check.
  GtkWidget* dialog = nullptr;
  std::function<std::optional<std::string>(const std::string&)> refuse;

  void Deliver(base::Result<DialogAnswer> a) {
    {
      std::lock_guard lock(mu);
      if (done) return;
      done = true;
      answer = std::move(a);
    }
    cv.notify_all();
  }
};

// A refused choice, told over the dialog, which stays open.
void tellRefused(GtkWidget* over, const std::string& text) {
  GtkWidget* box = gtk_message_dialog_new(
      GTK_WINDOW(over), static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
      GTK_MESSAGE_ERROR, GTK_BUTTONS_OK, "%s", text.c_str());
  const char* title = gtk_file_chooser_get_action(GTK_FILE_CHOOSER(over)) ==
                              GTK_FILE_CHOOSER_ACTION_SAVE
                          ? "Choose another name"
                          : "Choose another file";
  gtk_window_set_title(GTK_WINDOW(box), title);
  FitTitle(GTK_WINDOW(box), title);
  g_signal_connect(box, "response", G_CALLBACK(gtk_widget_destroy), nullptr);
  gtk_widget_show_all(box);
}

// The check of the request on the path the chooser holds now; true when it refused (and said so).
bool refused(GtkWidget* dialog, const Pending& pending) {
  if (!pending.refuse) return false;
  gchar* file = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog));
  if (file == nullptr) return false;  // no local path: the command tells what it makes of it
  std::optional<std::string> why = pending.refuse(file);
  g_free(file);
  if (!why) return false;
  tellRefused(dialog, *why);
  return true;
}

// GTK asks here before it asks about replacing an existing file.
GtkFileChooserConfirmation onConfirmOverwrite(GtkFileChooser* chooser, gpointer data) {
  auto& pending = *static_cast<std::shared_ptr<Pending>*>(data);
  return refused(GTK_WIDGET(chooser), *pending) ? GTK_FILE_CHOOSER_CONFIRMATION_SELECT_AGAIN
                                                : GTK_FILE_CHOOSER_CONFIRMATION_CONFIRM;
}

void onResponse(GtkDialog* dialog, gint response, gpointer data) {
  auto& pending = *static_cast<std::shared_ptr<Pending>*>(data);
  DialogAnswer answer;
  if (response == GTK_RESPONSE_ACCEPT) {
    if (refused(GTK_WIDGET(dialog), *pending)) return;
    gchar* uri = gtk_file_chooser_get_uri(GTK_FILE_CHOOSER(dialog));
    // An accepted dialog without a location cannot happen in GTK; it reads as an unusable one.
    answer = std::string(uri != nullptr ? uri : "");
    g_free(uri);
  }
  pending->dialog = nullptr;
  pending->Deliver(std::move(answer));
  gtk_widget_destroy(GTK_WIDGET(dialog));
}

void freePending(gpointer data, GClosure*) { delete static_cast<std::shared_ptr<Pending>*>(data); }

void open(const std::shared_ptr<Pending>& pending, const DialogRequest& request,
          GtkWindow* parent) {
  GtkFileChooserAction action = GTK_FILE_CHOOSER_ACTION_OPEN;
  const char* accept = "_Open";
  if (request.action == DialogAction::kOpenFolder) {
    action = GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER;
    accept = "_Select";
  }
  if (request.action == DialogAction::kSaveFile) {
    action = GTK_FILE_CHOOSER_ACTION_SAVE;
    accept = "_Save";
  }
  GtkWidget* dialog = gtk_file_chooser_dialog_new(nullptr, parent, action, "_Cancel",
                                                  GTK_RESPONSE_CANCEL, accept,
                                                  GTK_RESPONSE_ACCEPT, nullptr);
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  if (request.filter) {
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, request.filter->name.c_str());
    for (const auto& ext : request.filter->extensions) {
      gtk_file_filter_add_pattern(filter, AnyCasePattern(ext).c_str());
    }
    gtk_file_chooser_add_filter(chooser, filter);  // takes the filter
  }
  pending->refuse = request.refuse;
  if (request.action == DialogAction::kSaveFile) {
    // GTK replaces a file silently unless asked to confirm: a mistyped name would lose a file.
    gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    gtk_file_chooser_set_current_name(chooser, request.suggested_name.c_str());
    g_signal_connect_data(dialog, "confirm-overwrite", G_CALLBACK(onConfirmOverwrite),
                          new std::shared_ptr<Pending>(pending), freePending, GConnectFlags(0));
  }
  g_signal_connect_data(dialog, "response", G_CALLBACK(onResponse),
                        new std::shared_ptr<Pending>(pending), freePending, GConnectFlags(0));
  pending->dialog = dialog;
  gtk_widget_show(dialog);
}

}  // namespace

void FitTitle(GtkWindow* box, const std::string& title) {
  PangoLayout* layout = gtk_widget_create_pango_layout(GTK_WIDGET(box), title.c_str());
  int width = 0, height = 0;
  pango_layout_get_pixel_size(layout, &width, &height);
  g_object_unref(layout);
  // Frame titles are often bold and larger than the body text; then the frame's buttons.
  constexpr int kFrameRoom = 160;
  gtk_window_set_default_size(box, width * 5 / 4 + kFrameRoom, -1);
}

std::string AnyCasePattern(std::string_view extension) {
  std::string out = "*.";
  for (char c : extension) {
    const auto u = static_cast<unsigned char>(c);
    if (std::isalpha(u) != 0) {
      out += '[';
      out += static_cast<char>(std::tolower(u));
      out += static_cast<char>(std::toupper(u));
      out += ']';
    } else {
      out += c;
    }
  }
  return out;
}

GtkDialogs::GtkDialogs(std::function<GtkWindow*()> parent, commands::PostToLoop post)
    : parent_(std::move(parent)), post_(std::move(post)) {}

base::Result<DialogAnswer> GtkDialogs::Show(const DialogRequest& request, std::stop_token stop) {
  auto pending = std::make_shared<Pending>();
  post_([pending, request, parent = parent_] {
    {
      std::lock_guard lock(pending->mu);
      if (pending->done) return;  // given up before the loop got here
    }
    open(pending, request, parent ? parent() : nullptr);
  });
  std::unique_lock lock(pending->mu);
  if (!pending->cv.wait(lock, stop, [&] { return pending->done; })) {
    // The program is closing: the dialog, if the loop still runs, goes with the wait.
    pending->done = true;
    pending->answer = base::Fail(std::string(kClosing));
    post_([pending] {
      if (pending->dialog == nullptr) return;
      GtkWidget* dialog = std::exchange(pending->dialog, nullptr);
      g_signal_handlers_disconnect_matched(dialog, G_SIGNAL_MATCH_FUNC, 0, 0, nullptr,
                                           reinterpret_cast<gpointer>(onResponse), nullptr);
      gtk_widget_destroy(dialog);
    });
  }
  return pending->answer;
}

}  // namespace vantle::desktop::dialogs
