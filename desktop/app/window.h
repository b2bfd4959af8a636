// The window "main": a GTK window holding one web view on the app's own origin, with the
// connection script and the command channel bridge as document-start scripts of the top frame,
// the app files and the command channel as URI schemes, and every navigation off the app and
// every new window refused.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "base/error.h"
#include "desktop/app/page_recovery.h"
#include "desktop/commands/dispatcher.h"
#include "desktop/schemes/schemes.h"
#include "desktop/schemes/uploads.h"
#include "platform/embed/embed.h"

namespace vantle::desktop::app {

inline constexpr std::string_view kWindowTitle = "Vantle";
inline constexpr int kWidth = 1440, kHeight = 900;
inline constexpr int kMinWidth = 1024, kMinHeight = 680;
// The web client's background (its "--vantle-bg"), painted by the window and the web view from
// the first frame, before the page has drawn anything.
inline constexpr std::string_view kBackground = "#0a0a0c";
// The window has no frame of its own: a press this close to its edge resizes it, and within
// kResizeCorner of a corner along either edge it resizes from that corner.
inline constexpr int kResizeBorder = 6, kResizeCorner = 16;

// The edge of a width × height window that a press at (x, y) resizes from, if any.
std::optional<GdkWindowEdge> ResizeEdgeAt(int width, int height, double x, double y);

struct WindowOptions {
  std::string connection_script;
  const embed::Tree* files = nullptr;
  commands::Dispatcher* dispatcher = nullptr;
  // Calls to toolkit facilities (names holding ":"); unset: refused as not found.
  std::function<void(const schemes::Facility&, commands::Answer)> facility;
  // Called after each finished load of the main frame.
  std::function<void()> loaded;
  // Called when the page's web process failed again right after it was reloaded, with words
  // about why; the page is not loaded again.
  std::function<void(const std::string& reason)> page_failed_again;
};

class Window {
 public:
  // Builds and shows the window and starts loading the app's start page.
  static base::Result<std::unique_ptr<Window>> Build(GtkApplication* app, WindowOptions opts);
  ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  GtkWindow* gtk_window() const { return GTK_WINDOW(window_); }
  WebKitWebView* view() const { return view_; }

  // Hands an event with a JSON payload to the page's listeners.
  void Emit(std::string_view event, std::string_view payload_json);

  // The connection script of every later load of the page (one already loaded keeps its own).
  void ReplaceConnectionScript(std::string script);

  // Why the page was last reloaded after its web process ended, once; nothing otherwise.
  std::optional<std::string> TakeReloadNotice() { return recovery_.TakeNotice(); }

  // Runs an async function body in the main frame; done gets {"result": value} or
  // {"error": text} as one line of JSON.
  void EvalAsync(std::string_view body, std::function<void(std::string)> done);

 private:
  explicit Window(WindowOptions opts);
  static void onAppRequest(WebKitURISchemeRequest* req, gpointer self);
  static void onIpcRequest(WebKitURISchemeRequest* req, gpointer self);
  static gboolean onDecidePolicy(WebKitWebView*, WebKitPolicyDecision* d,
                                 WebKitPolicyDecisionType type, gpointer self);
  static void onLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer self);
  static void onUriChanged(GObject* view, GParamSpec*, gpointer);
  static gboolean onPress(GtkWidget* view, GdkEventButton* event, gpointer self);
  static gboolean onMotion(GtkWidget* view, GdkEventMotion* event, gpointer self);
  static void onWebProcessTerminated(WebKitWebView* view,
                                     WebKitWebProcessTerminationReason reason, gpointer self);

  void addScripts();

  WindowOptions opts_;
  std::string policy_;
  GtkWidget* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  WebKitWebContext* context_ = nullptr;
  WebKitUserContentManager* content_ = nullptr;  // the view's, which holds it
  bool resize_cursor_ = false;  // the view shows a resize cursor set here
  PageRecovery recovery_;
  // Parts of large raw bodies waiting for their call; shared with the job threads reading them.
  std::shared_ptr<schemes::Uploads> uploads_;
  guint expire_uploads_ = 0;  // the timer that drops uploads whose call never came
};

// Runs fn on the main loop's thread; safe from any thread.
void PostToMain(std::function<void()> fn);

}  // namespace vantle::desktop::app
