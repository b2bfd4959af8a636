/*
 * Builds the GTK window around a WebKit view and answers the requests its page makes. Page files
 * come from the app scheme's handler; commands, facility calls and upload parts arrive through the
 * ipc scheme's handler, which routes each one and finishes the request now or when a callback
 * brings the outcome. In the other direction, Emit and EvalAsync run scripts in the page. Other
 * handlers limit navigation, turn presses on the borders into window resizing, and reload the page
 * when its web process dies. The C callbacks receive the Window as a raw pointer, so it must
 * outlive the view's signals.
 */
#include "desktop/app/window.h"

#include <libsoup/soup.h>

#include <cctype>
#include <cstdio>
#include <utility>

#include "base/strings.h"
#include "desktop/app/bridge_script.h"
#include "desktop/dialogs/file_commands.h"
#include "desktop/dialogs/gio_body_reader.h"
#include "json/parse.h"
#include "json/value.h"
#include "json/write.h"

namespace vantle::desktop::app {
namespace {

// Turns an Answer into a WebKit response and completes the request with it. A non-empty owned text
// wins over body; both may be empty, which gives an empty response of length 0.
void finish(WebKitURISchemeRequest* req, const schemes::Answer& a) {
  std::string_view body = a.owned.empty() ? a.body : std::string_view(a.owned);
  GInputStream* stream;
  if (a.owned.empty()) {
    // Built-in files live as long as the program: no copy.
    stream = g_memory_input_stream_new_from_data(body.data(), body.size(), nullptr);
  } else {
    // The Answer may be gone before WebKit reads the stream, so owned text is copied, and g_free
    // releases the copy with the stream.
    stream = g_memory_input_stream_new_from_data(g_memdup2(body.data(), body.size()), body.size(),
                                                 g_free);
  }
  WebKitURISchemeResponse* res = webkit_uri_scheme_response_new(stream, body.size());
  webkit_uri_scheme_response_set_status(res, a.status, nullptr);
  if (!a.content_type.empty()) {
    webkit_uri_scheme_response_set_content_type(res, a.content_type.c_str());
  }
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  for (const auto& [k, v] : a.headers) soup_message_headers_append(headers, k.c_str(), v.c_str());
  if (!a.content_type.empty()) {
    // Replace rather than append: if a.headers also carried a Content-Type, the response still
    // ends up with one value.
    soup_message_headers_replace(headers, "Content-Type", a.content_type.c_str());
  }
  webkit_uri_scheme_response_set_http_headers(res, headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(req, res);
  // The request holds its own references by now; these two drop ours.
  g_object_unref(res);
  g_object_unref(stream);
}

// Reads the stream to its end, blocking the calling thread, and leaves the release to the caller.
// A null stream gives an empty string.
std::string readAll(GInputStream* in) {
  std::string out;
  if (in == nullptr) return out;
  char buf[16384];
  while (true) {
    gssize n = g_input_stream_read(in, buf, sizeof buf, nullptr, nullptr);
    // Zero is the end of the stream and a negative count a failed read; both return what was
    // collected so far.
    if (n <= 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  return out;
}

struct PostedFn {
  std::function<void()> fn;
};

gboolean runPosted(gpointer data) {
  auto* p = static_cast<PostedFn*>(data);
  p->fn();
  // Makes the posted function run once; GLib then calls the deleter given in PostToMain.
  return G_SOURCE_REMOVE;
}

}  // namespace

// Hands fn to the default main context. Called on the thread that owns that context, fn runs at
// once, before PostToMain returns; from another thread it is queued for the loop. Callers must
// therefore not hold a lock that fn also takes.
void PostToMain(std::function<void()> fn) {
  g_main_context_invoke_full(nullptr, G_PRIORITY_DEFAULT, runPosted, new PostedFn{std::move(fn)},
                             [](gpointer d) { delete static_cast<PostedFn*>(d); });
}

Window::Window(WindowOptions opts)
    : opts_(std::move(opts)),
      policy_(schemes::ContentSecurityPolicy()),
      // An upload keeps one byte past what the save commands take, so they refuse a larger one
      // for its size; together uploads keep at most two of the largest.
      uploads_(std::make_shared<schemes::Uploads>(schemes::Uploads::Limits{
          .per_upload = dialogs::kMaxBinaryBytes + 1,
          .all = 2 * (dialogs::kMaxBinaryBytes + 1),
      })) {}

Window::~Window() {
  // The timer holds a bare pointer to the uploads, so it must stop before the members are
  // destroyed.
  if (expire_uploads_ != 0) g_source_remove(expire_uploads_);
  // Destroying the window also takes down the view inside it; the context the view was made with
  // is released after that.
  if (window_ != nullptr) gtk_widget_destroy(window_);
  if (context_ != nullptr) g_object_unref(context_);
}

// Creates the parts in dependency order: context and schemes, scripts and settings, the view, then
// the window that holds it. The Window is on the heap, so the pointer given to the callbacks stays
// valid when the unique_ptr is moved to the caller.
base::Result<std::unique_ptr<Window>> Window::Build(GtkApplication* app, WindowOptions opts) {
  if (opts.files == nullptr || opts.dispatcher == nullptr) {
    return base::Fail("window needs its files and its dispatcher");
  }
  std::unique_ptr<Window> w(new Window(std::move(opts)));

  // Website data of the window's pages stays in the program's own folders.
  gchar* data_dir = g_build_filename(g_get_user_data_dir(), "vantle", nullptr);
  gchar* cache_dir = g_build_filename(g_get_user_cache_dir(), "vantle", nullptr);
  WebKitWebsiteDataManager* data = webkit_website_data_manager_new(
      "base-data-directory", data_dir, "base-cache-directory", cache_dir, nullptr);
  g_free(data_dir);
  g_free(cache_dir);
  // The context keeps its own reference to the data manager, so ours is dropped right after.
  w->context_ = webkit_web_context_new_with_website_data_manager(data);
  g_object_unref(data);

  WebKitSecurityManager* security = webkit_web_context_get_security_manager(w->context_);
  // WebKit does not treat custom schemes as secure or open to cross-origin requests by itself. The
  // page is served from one scheme and calls the other, so both are registered.
  for (std::string_view scheme : {schemes::kAppScheme, schemes::kIpcScheme}) {
    std::string s(scheme);
    webkit_security_manager_register_uri_scheme_as_secure(security, s.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, s.c_str());
  }
  webkit_web_context_register_uri_scheme(w->context_, std::string(schemes::kAppScheme).c_str(),
                                         onAppRequest, w.get(), nullptr);
  webkit_web_context_register_uri_scheme(w->context_, std::string(schemes::kIpcScheme).c_str(),
                                         onIpcRequest, w.get(), nullptr);
  // Parts of an upload whose call never came (the page was reloaded midway) are let go.
  w->expire_uploads_ = g_timeout_add_seconds(
      30,
      [](gpointer uploads) -> gboolean {
        static_cast<schemes::Uploads*>(uploads)->Expire();
        return G_SOURCE_CONTINUE;
      },
      w->uploads_.get());

  // Both scripts run only in the top frame of the app's own pages: a subframe, or any page
  // the window might reach elsewhere, never sees the token or the command channel.
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  // content_ is a borrowed pointer: once our reference is dropped below, the view's reference
  // keeps the manager alive for ReplaceConnectionScript.
  w->content_ = content;
  w->addScripts();

  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  webkit_settings_set_allow_file_access_from_file_urls(settings, FALSE);
  webkit_settings_set_allow_universal_access_from_file_urls(settings, FALSE);

  // The context and the content manager can only be given at construction, which is why the view
  // is made with g_object_new after both are ready.
  w->view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", w->context_,
                                          "user-content-manager", content, "settings", settings,
                                          nullptr));
  g_object_unref(content);
  g_object_unref(settings);
  g_signal_connect(w->view_, "decide-policy", G_CALLBACK(onDecidePolicy), w.get());
  g_signal_connect(w->view_, "load-changed", G_CALLBACK(onLoadChanged), w.get());
  g_signal_connect(w->view_, "web-process-terminated", G_CALLBACK(onWebProcessTerminated),
                   w.get());
  // This handler works on the view alone, so it gets no Window pointer.
  g_signal_connect(w->view_, "notify::uri", G_CALLBACK(onUriChanged), nullptr);

  // The web view paints the page's background until the page paints its own.
  GdkRGBA background{};
  gdk_rgba_parse(&background, std::string(kBackground).c_str());
  webkit_web_view_set_background_color(w->view_, &background);
  g_signal_connect(w->view_, "button-press-event", G_CALLBACK(onPress), w.get());
  g_signal_connect(w->view_, "motion-notify-event", G_CALLBACK(onMotion), w.get());

  w->window_ = gtk_application_window_new(app);
  GtkWindow* win = GTK_WINDOW(w->window_);
  GtkCssProvider* css = gtk_css_provider_new();
  const std::string rule = "window { background-color: " + std::string(kBackground) + "; }";
  gtk_css_provider_load_from_data(css, rule.c_str(), -1, nullptr);
  gtk_style_context_add_provider(gtk_widget_get_style_context(w->window_),
                                 GTK_STYLE_PROVIDER(css), GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  g_object_unref(css);
  gtk_window_set_title(win, std::string(kWindowTitle).c_str());
  gtk_window_set_default_size(win, kWidth, kHeight);
  GdkGeometry geometry{};
  geometry.min_width = kMinWidth;
  geometry.min_height = kMinHeight;
  gtk_window_set_geometry_hints(win, nullptr, &geometry, GDK_HINT_MIN_SIZE);
  // The page draws its own title bar with the window buttons.
  gtk_window_set_decorated(win, FALSE);
  // The container takes over the view's floating reference, so view_ is not released separately.
  gtk_container_add(GTK_CONTAINER(w->window_), GTK_WIDGET(w->view_));
  gtk_widget_show_all(w->window_);

  // Loading starts last, when the schemes, scripts and signal handlers are in place, so the first
  // page's requests and its load event reach them.
  webkit_web_view_load_uri(w->view_, std::string(schemes::kStartPage).c_str());
  return w;
}

// Adds the connection script first and the bridge script second, both at document start, so they
// run in that order before the page's own scripts.
void Window::addScripts() {
  // WebKit matches this list against the page's address; the null ends the array.
  const gchar* allow[] = {"vantle-app://localhost/*", nullptr};
  const std::string* scripts[] = {&opts_.connection_script, &BridgeScript()};
  for (const std::string* src : scripts) {
    WebKitUserScript* script = webkit_user_script_new(
        src->c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
        WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr);
    webkit_user_content_manager_add_script(content_, script);
    webkit_user_script_unref(script);
  }
}

void Window::ReplaceConnectionScript(std::string script) {
  opts_.connection_script = std::move(script);
  // Removing takes the bridge script away too, so addScripts puts both back. A page already loaded
  // keeps what it ran; the new script takes effect with the next load.
  webkit_user_content_manager_remove_all_scripts(content_);
  addScripts();
}

// Answers a request for one of the page's files. An address that cannot be parsed leaves host and
// path empty and still goes to ServeAppFile, so the request gets an answer.
void Window::onAppRequest(WebKitURISchemeRequest* req, gpointer self) {
  auto* w = static_cast<Window*>(self);
  // The encoded flag keeps percent escapes in the path: "/a%20b" arrives as written, not with a
  // space.
  GUri* uri = g_uri_parse(webkit_uri_scheme_request_get_uri(req), G_URI_FLAGS_ENCODED, nullptr);
  std::string host, path;
  if (uri != nullptr) {
    // The getters return pointers owned by uri, so the text is copied before the unref.
    host = g_uri_get_host(uri) ? g_uri_get_host(uri) : "";
    path = g_uri_get_path(uri) ? g_uri_get_path(uri) : "";
    g_uri_unref(uri);
  }
  finish(req, schemes::ServeAppFile(*w->opts_.files, host, path, w->policy_));
}

// Handles one call from the page: collects method, headers and path, routes them, decides who
// reads the body, then finishes the request at once or through an answer callback. Each path must
// answer exactly once, or the page's call stays open.
void Window::onIpcRequest(WebKitURISchemeRequest* req, gpointer self) {
  auto* w = static_cast<Window*>(self);
  schemes::IpcRequest r;
  const char* method = webkit_uri_scheme_request_get_http_method(req);
  r.method = method ? method : "";
  // Records whether the request came from this window's own view; RouteIpc gets it together with
  // the rest of the request.
  r.from_window = webkit_uri_scheme_request_get_web_view(req) == w->view_;
  if (SoupMessageHeaders* h = webkit_uri_scheme_request_get_http_headers(req)) {
    soup_message_headers_foreach(
        h,
        [](const char* name, const char* value, gpointer out) {
          // Header names are lowercased, so "Content-Type" is stored as "content-type". A repeated
          // header stays as separate entries.
          static_cast<schemes::Headers*>(out)->emplace_back(base::AsciiToLower(name), value);
        },
        &r.headers);
  }
  GUri* uri = g_uri_parse(webkit_uri_scheme_request_get_uri(req), G_URI_FLAGS_ENCODED, nullptr);
  bool our_host = false;
  if (uri != nullptr) {
    r.path = g_uri_get_path(uri) ? g_uri_get_path(uri) : "";
    our_host = g_strcmp0(g_uri_get_host(uri), "localhost") == 0;
    g_uri_unref(uri);
  }
  if (!our_host) r.from_window = false;  // only vantle-ipc://localhost is the channel
  // The body stream is ours to release. A raw body (a file to save, up to hundreds of megabytes)
  // is left unread for the job thread of the command that takes it; any other is read here.
  GInputStream* body = webkit_uri_scheme_request_get_http_body(req);
  auto release = [](GInputStream* s) {
    if (s != nullptr) g_object_unref(s);
  };
  if (!dialogs::IsRawBodyRequest(r.headers)) {
    r.body = readAll(body);
    // The exchange leaves body null, which marks it as consumed and skips the raw handling below.
    release(std::exchange(body, nullptr));
  }

  schemes::IpcRoute route = schemes::RouteIpc(r);
  std::shared_ptr<commands::BodyReader> part_body;
  if (body != nullptr) {
    if (auto* c = std::get_if<commands::Call>(&route)) {
      if (auto* raw = std::get_if<commands::RawBody>(&c->payload)) {
        // The reader takes over the stream, so body becomes null and the release below does
        // nothing. PostToMain gives the reader a way back to the main loop.
        raw->reader = dialogs::GioBodyReader(std::exchange(body, nullptr), r.headers, PostToMain);
      }
    } else if (auto* f = std::get_if<schemes::Facility>(&route)) {
      // A facility gets its bytes in memory, so the whole body is read here, on the main loop, and
      // the stream is released just below.
      if (auto* raw = std::get_if<commands::RawBody>(&f->call.payload)) raw->bytes = readAll(body);
    } else if (std::holds_alternative<schemes::Part>(route)) {
      part_body = dialogs::GioBodyReader(std::exchange(body, nullptr), r.headers, PostToMain);
    }
    // Covers routes that did not take the stream, such as a request already answered by RouteIpc:
    // its raw body is dropped unread.
    release(body);
  }
  // The router has settled the answer itself, so no extra reference to the request is needed.
  if (auto* a = std::get_if<schemes::Answer>(&route)) {
    finish(req, *a);
    return;
  }
  // The outcome may come after this handler has returned, so the request is kept alive until then.
  // The callback drops that reference, so calling it twice would finish and release the request
  // twice.
  g_object_ref(req);
  commands::Answer answer = [req](commands::Outcome o) {
    finish(req, schemes::IpcAnswer(o));
    g_object_unref(req);
  };
  if (auto* part = std::get_if<schemes::Part>(&route)) {
    // Without a raw body there is no reader: either the stream was null or the headers led to an
    // ordinary read above.
    if (!part_body) {
      return answer(std::unexpected(std::string("The file's bytes could not be read.")));
    }
    // Read on a job thread: the web view feeds the body from this loop.
    w->opts_.dispatcher->RunJob(
        [uploads = w->uploads_, part = std::move(*part), part_body](const commands::JobContext&)
            -> commands::Outcome {
          auto put = uploads->Put(part.upload, part.size, part.offset, *part_body);
          if (!put) return std::unexpected(put.error());
          // An empty value tells the page that this part was stored; the command itself comes in a
          // later call.
          return json::Value();
        },
        std::move(answer));
    return;
  }
  if (auto* c = std::get_if<commands::Call>(&route)) {
    if (auto* raw = std::get_if<commands::RawBody>(&c->payload)) {
      // A large body came ahead in parts: the call's own body is empty.
      if (auto attached = schemes::AttachUpload(*w->uploads_, *raw); !attached) {
        return answer(std::unexpected(attached.error()));
      }
    }
  }
  if (auto* f = std::get_if<schemes::Facility>(&route)) {
    if (w->opts_.facility) {
      w->opts_.facility(*f, std::move(answer));
    } else {
      answer(std::unexpected(commands::NotFoundMessage(f->name)));
    }
    return;
  }
  auto& call = std::get<commands::Call>(route);
  // The name is copied first because the call is moved into Dispatch and the failure message still
  // needs it.
  std::string name = call.name;
  // answer is passed without a move, so it can still be used when Dispatch returns false for an
  // unknown name.
  if (!w->opts_.dispatcher->Dispatch(std::move(call), answer)) {
    answer(std::unexpected(commands::NotFoundMessage(name)));
  }
}

gboolean Window::onDecidePolicy(WebKitWebView*, WebKitPolicyDecision* d,
                                WebKitPolicyDecisionType type, gpointer) {
  // A request for a new window is refused whatever its address; TRUE tells WebKit the decision has
  // been made.
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    webkit_policy_decision_ignore(d);
    return TRUE;
  }
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
    WebKitNavigationAction* nav =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(d));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(nav));
    if (uri == nullptr || !schemes::AllowedNavigation(uri)) {
      webkit_policy_decision_ignore(d);
      return TRUE;
    }
  }
  // Leaves allowed navigations and the remaining decision types, such as responses, to WebKit's
  // default handling.
  return FALSE;
}

// Maps a point in the view to the edge or corner it would resize, or to nothing when it is inside
// or outside the frame. Coordinates start at 0 and end before the size: in a view 800 wide, x =
// 799 is still inside and x = 800 is not.
std::optional<GdkWindowEdge> ResizeEdgeAt(int width, int height, double x, double y) {
  if (x < 0 || y < 0 || x >= width || y >= height) return std::nullopt;
  const bool left = x < kResizeBorder, right = x >= width - kResizeBorder;
  const bool top = y < kResizeBorder, bottom = y >= height - kResizeBorder;
  if (!left && !right && !top && !bottom) return std::nullopt;
  // Near a corner along an edge counts as the corner, so corners are easy to catch.
  const bool nearLeft = x < kResizeCorner, nearRight = x >= width - kResizeCorner;
  const bool nearTop = y < kResizeCorner, nearBottom = y >= height - kResizeCorner;
  // The corner distance counts only along a border the point already touches. At y = 0 with x just
  // under kResizeCorner, top and nearLeft give north-west; at the same x but away from the top and
  // bottom borders, w needs left itself.
  const bool w = left || ((top || bottom) && nearLeft);
  const bool e = right || ((top || bottom) && nearRight);
  const bool n = top || ((left || right) && nearTop);
  const bool s = bottom || ((left || right) && nearBottom);
  // Corners are tested before plain edges, because a corner point also satisfies the single-edge
  // tests below.
  if (n && w) return GDK_WINDOW_EDGE_NORTH_WEST;
  if (n && e) return GDK_WINDOW_EDGE_NORTH_EAST;
  if (s && w) return GDK_WINDOW_EDGE_SOUTH_WEST;
  if (s && e) return GDK_WINDOW_EDGE_SOUTH_EAST;
  if (n) return GDK_WINDOW_EDGE_NORTH;
  if (s) return GDK_WINDOW_EDGE_SOUTH;
  if (w) return GDK_WINDOW_EDGE_WEST;
  // One of the four flags is set by now, so only east is left.
  return GDK_WINDOW_EDGE_EAST;
}

namespace {

// A maximized or fullscreen window has no edges to pull.
bool resizable(GtkWindow* win) {
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(win));
  // A window that is not realized yet has no GdkWindow and so no state to ask for.
  if (gdk == nullptr) return false;
  const GdkWindowState state = gdk_window_get_state(gdk);
  // A tiled window is excluded as well, not only a maximized or fullscreen one.
  return (state & (GDK_WINDOW_STATE_MAXIMIZED | GDK_WINDOW_STATE_FULLSCREEN |
                   GDK_WINDOW_STATE_TILED)) == 0;
}

const char* cursorName(GdkWindowEdge edge) {
  switch (edge) {
    case GDK_WINDOW_EDGE_NORTH_WEST: return "nw-resize";
    case GDK_WINDOW_EDGE_NORTH: return "n-resize";
    case GDK_WINDOW_EDGE_NORTH_EAST: return "ne-resize";
    case GDK_WINDOW_EDGE_WEST: return "w-resize";
    case GDK_WINDOW_EDGE_EAST: return "e-resize";
    case GDK_WINDOW_EDGE_SOUTH_WEST: return "sw-resize";
    case GDK_WINDOW_EDGE_SOUTH: return "s-resize";
    // South-east is the remaining value of the enum, and the default also gives the function a
    // return on every path.
    default: return "se-resize";
  }
}

}  // namespace

// Presses and moves reach these before the page: on the edges the window's frame answers them.
gboolean Window::onPress(GtkWidget* view, GdkEventButton* event, gpointer self) {
  auto* w = static_cast<Window*>(self);
  // GDK sends extra events of other types for double and triple clicks; only the plain press of
  // the primary button starts a resize.
  if (event->type != GDK_BUTTON_PRESS || event->button != 1) return FALSE;
  if (!resizable(w->gtk_window())) return FALSE;
  auto edge = ResizeEdgeAt(gtk_widget_get_allocated_width(view),
                           gtk_widget_get_allocated_height(view), event->x, event->y);
  if (!edge) return FALSE;
  // The drag is given root coordinates, not the view's own, because the window manager carries on
  // from the pointer's place on the screen.
  gtk_window_begin_resize_drag(w->gtk_window(), *edge, static_cast<gint>(event->button),
                               static_cast<gint>(event->x_root), static_cast<gint>(event->y_root),
                               event->time);
  // TRUE stops the event here, so the page does not see a press that belongs to the frame.
  return TRUE;
}

gboolean Window::onMotion(GtkWidget* view, GdkEventMotion* event, gpointer self) {
  auto* w = static_cast<Window*>(self);
  GdkWindow* gdk = gtk_widget_get_window(view);
  std::optional<GdkWindowEdge> edge;
  // While the primary button is held, edge stays empty, so a drag begun in the page, such as a
  // selection, still reaches it when it crosses the border.
  if (resizable(w->gtk_window()) && (event->state & GDK_BUTTON1_MASK) == 0) {
    edge = ResizeEdgeAt(gtk_widget_get_allocated_width(view),
                        gtk_widget_get_allocated_height(view), event->x, event->y);
  }
  if (edge && gdk != nullptr) {
    GdkCursor* cursor =
        gdk_cursor_new_from_name(gtk_widget_get_display(view), cursorName(*edge));
    gdk_window_set_cursor(gdk, cursor);
    // The GdkWindow keeps its own reference to the cursor.
    if (cursor != nullptr) g_object_unref(cursor);
    w->resize_cursor_ = true;
    return TRUE;  // the page would put its own cursor back
  }
  // The cursor is reset only if this handler had set it. Otherwise each move inside the page would
  // wipe out the cursor the page chose.
  if (w->resize_cursor_ && gdk != nullptr) {
    gdk_window_set_cursor(gdk, nullptr);
    w->resize_cursor_ = false;
  }
  return FALSE;
}

// The page changes its screen by its address. A tooltip shown for an element of the old screen
// would stay where it was, over the new one, until the pointer moves: the view only updates it
// on pointer moves. So it goes with the screen.
void Window::onUriChanged(GObject* view, GParamSpec*, gpointer) {
  // With the tooltip switched off, the query below finds nothing to show and hides the one on
  // screen.
  gtk_widget_set_has_tooltip(GTK_WIDGET(view), FALSE);
  gtk_widget_trigger_tooltip_query(GTK_WIDGET(view));
}

void Window::onLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer self) {
  auto* w = static_cast<Window*>(self);
  // This runs for every finished load, including a reload after a lost web process, so the
  // callback must cope with repeated calls.
  if (event == WEBKIT_LOAD_FINISHED && w->opts_.loaded) w->opts_.loaded();
}

namespace {

const char* terminationText(WebKitWebProcessTerminationReason reason) {
  switch (reason) {
    case WEBKIT_WEB_PROCESS_CRASHED: return "its web process crashed";
    case WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT: return "its web process ran out of memory";
    // Also covers a reason that has no text of its own here.
    default: return "its web process was stopped";
  }
}

}  // namespace

// Without its web process the view keeps its last picture and takes no input: a frozen window.
// The documents are the daemon's and the open tabs are in the page's storage, so loading the
// same address again brings the window back where it was.
void Window::onWebProcessTerminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason,
                                    gpointer self) {
  auto* w = static_cast<Window*>(self);
  const char* why = terminationText(reason);
  // PageRecovery decides from the time of this failure whether another load is worth trying, which
  // keeps a page that dies on every load from being reloaded forever.
  if (w->recovery_.Failed(why, PageRecovery::Clock::now()) == PageRecovery::Step::kReload) {
    std::fprintf(stderr, "vantle: the window's page stopped (%s); loading it again\n", why);
    std::fflush(stderr);
    const gchar* uri = webkit_web_view_get_uri(view);
    // The reload is limited to addresses that navigation allows; with no address, or another one,
    // the window goes back to the start page.
    if (uri != nullptr && schemes::AllowedNavigation(uri)) {
      webkit_web_view_reload(view);
    } else {
      webkit_web_view_load_uri(view, std::string(schemes::kStartPage).c_str());
    }
    return;
  }
  std::fprintf(stderr, "vantle: the window's page stopped again right after it was loaded (%s)\n",
               why);
  std::fflush(stderr);
  // No reload happens on this path, so what comes next is up to the callback, if one was given.
  if (w->opts_.page_failed_again) w->opts_.page_failed_again(why);
}

// Runs the event's script in the page without waiting. No callback is passed, so a script error or
// a page that is not ready goes unreported to the caller.
void Window::Emit(std::string_view event, std::string_view payload_json) {
  std::string script = EmitScript(event, payload_json);
  webkit_web_view_evaluate_javascript(view_, script.c_str(), -1, nullptr, nullptr, nullptr,
                                      nullptr, nullptr);
}

namespace {

// Carries the callback through WebKit's untyped data pointer. EvalAsync allocates it, and the
// completion handler deletes it.
struct EvalJob {
  std::function<void(std::string)> done;
};

std::string errorLine(std::string_view text) {
  json::Value v = json::Value::Object();
  v.Set("error", json::Value(text));
  // If writing fails, the fixed text still gives the caller a valid JSON line.
  return json::Write(v).value_or(R"({"error":"?"})");
}

}  // namespace

// Runs body as the body of an async JavaScript function, so it needs a return to produce a value,
// and a returned promise is awaited. The callback gets one line of JSON: for body 'return "a"' it
// is {"result":"a"}, and for a thrown error an object with "error".
void Window::EvalAsync(std::string_view body, std::function<void(std::string)> done) {
  std::string src(body);
  webkit_web_view_call_async_javascript_function(
      view_, src.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
      [](GObject* obj, GAsyncResult* res, gpointer data) {
        // The unique_ptr takes the job first, so it is freed on the early error return as well.
        std::unique_ptr<EvalJob> job(static_cast<EvalJob*>(data));
        GError* err = nullptr;
        JSCValue* value =
            webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(obj), res, &err);
        if (value == nullptr) {
          job->done(errorLine(err ? err->message : "evaluation failed"));
          if (err) g_error_free(err);
          return;
        }
        // This stays the answer when the function returns undefined or its value cannot be turned
        // into JSON, as with a function object.
        std::string out = "{\"result\":null}";
        if (!jsc_value_is_undefined(value)) {
          char* text = jsc_value_to_json(value, 0);
          if (text != nullptr) {
            // Re-read and written by our writer so the line stays one line.
            auto parsed = json::Parse(text);
            g_free(text);
            if (parsed) {
              json::Value v = json::Value::Object();
              v.Set("result", *parsed);
              out = json::Write(v).value_or(out);
            }
          }
        }
        // The finish call gave us this reference; it is dropped before the callback runs, which
        // needs only the text.
        g_object_unref(value);
        job->done(out);
      },
      new EvalJob{std::move(done)});
}

}  // namespace vantle::desktop::app
