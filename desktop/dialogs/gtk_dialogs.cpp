#include "desktop/dialogs/gtk_dialogs.h"

#include <cctype>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <utility>

namespace vantle::desktop::dialogs {
namespace {

// One dialog's answer, shared by the job thread that waits and the loop that delivers it.
struct Pending {
  std::mutex mu;
  std::condition_variable_any cv;
  bool done = false;
  base::Result<DialogAnswer> answer = DialogAnswer();
  // Touched only on the event loop: the dialog while it is open.
  GtkFileChooserNative* dialog = nullptr;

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

gboolean unrefLater(gpointer object) {
  g_object_unref(object);
  return G_SOURCE_REMOVE;
}

void onResponse(GtkNativeDialog* native, gint response, gpointer data) {
  auto& pending = *static_cast<std::shared_ptr<Pending>*>(data);
  DialogAnswer answer;
  if (response == GTK_RESPONSE_ACCEPT) {
    gchar* uri = gtk_file_chooser_get_uri(GTK_FILE_CHOOSER(native));
    // An accepted dialog without a location cannot happen in GTK; it reads as an unusable one.
    answer = std::string(uri != nullptr ? uri : "");
    g_free(uri);
  }
  pending->dialog = nullptr;
  pending->Deliver(std::move(answer));
  // Not while the dialog is still emitting its signal.
  g_idle_add(unrefLater, native);
}

void freePending(gpointer data, GClosure*) { delete static_cast<std::shared_ptr<Pending>*>(data); }

void open(const std::shared_ptr<Pending>& pending, const DialogRequest& request,
          GtkWindow* parent) {
  GtkFileChooserAction action = GTK_FILE_CHOOSER_ACTION_OPEN;
  if (request.action == DialogAction::kOpenFolder) action = GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER;
  if (request.action == DialogAction::kSaveFile) action = GTK_FILE_CHOOSER_ACTION_SAVE;
  GtkFileChooserNative* native = gtk_file_chooser_native_new(nullptr, parent, action, nullptr,
                                                             nullptr);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(native);
  if (request.filter) {
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, request.filter->name.c_str());
    for (const auto& ext : request.filter->extensions) {
      gtk_file_filter_add_pattern(filter, AnyCasePattern(ext).c_str());
    }
    gtk_file_chooser_add_filter(chooser, filter);  // takes the filter
  }
  if (request.action == DialogAction::kSaveFile) {
    // GTK replaces a file silently unless asked to confirm: a mistyped name would lose a file.
    gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    gtk_file_chooser_set_current_name(chooser, request.suggested_name.c_str());
  }
  g_signal_connect_data(native, "response", G_CALLBACK(onResponse),
                        new std::shared_ptr<Pending>(pending), freePending, GConnectFlags(0));
  pending->dialog = native;
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(native));
}

}  // namespace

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
      GtkFileChooserNative* native = std::exchange(pending->dialog, nullptr);
      g_signal_handlers_disconnect_matched(native, G_SIGNAL_MATCH_FUNC, 0, 0, nullptr,
                                           reinterpret_cast<gpointer>(onResponse), nullptr);
      gtk_native_dialog_destroy(GTK_NATIVE_DIALOG(native));
      g_object_unref(native);
    });
  }
  return pending->answer;
}

}  // namespace vantle::desktop::dialogs
