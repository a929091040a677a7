/*
 * Runs the main window, the WebKit view inside it and the traffic between the page and native
 * code. run() prepares the folders, the web context and the URI schemes, then calls setup_ and
 * enters the GTK loop; create_window needs that context, so it has to come after it. Page requests
 * arrive in on_scheme_request and go to a handler, whose answer may come from another thread and
 * returns through post_main. Messages to the page travel the other way, as script evaluated by
 * deliver. Window signals keep the current geometry up to date, and exit() saves it and ends the
 * process without returning.
 */
#include "shell/app.h"
#include "shell/gpu.h"
#include "shell/single_instance.h"
#include "shell/request_trace.h"
#include "shell/start_trace.h"

#include <gtk/gtk.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstring>

#include "native_sql/store.h"
#include "shell/runtime.h"
#include "shell/window_state.h"

// Signal handlers are lambdas; their bodies may hold commas.
#define NV_CB(...) G_CALLBACK((__VA_ARGS__))

namespace norvane::shell {

struct App::Impl {
  WindowGeometry geometry;  // last normal-state geometry of "main"
  // Loaded by run() and written back by exit(), which replaces the main window's entry and keeps
  // the others.
  GeometryMap saved;
  std::filesystem::path geometry_file;
  // Set at the first exit(), so an exit hook that calls exit() again ends the process at once
  // instead of running the hooks a second time.
  bool exiting = false;
  WebKitWebsiteDataManager* data_manager = nullptr;
};

namespace {

// User data of one registered scheme. The web context owns it and deletes it through the destroy
// callback given at registration.
struct SchemeEntry {
  App* app;
  SchemeHandler handler;
};

void read_headers(SoupMessageHeaders* hs, Headers& out) {
  if (!hs) return;
  soup_message_headers_foreach(
      hs,
      [](const char* name, const char* value, gpointer data) {
        static_cast<Headers*>(data)->add(name, value);
      },
      &out);
}

// Reads synchronously until the stream ends. A read error ends the loop in the same way, with the
// bytes received so far.
std::vector<std::uint8_t> read_body(GInputStream* stream) {
  std::vector<std::uint8_t> out;
  if (!stream) return out;
  std::uint8_t buf[65536];
  for (;;) {
    gssize n = g_input_stream_read(stream, buf, sizeof buf, nullptr, nullptr);
    if (n <= 0) break;
    out.insert(out.end(), buf, buf + n);
  }
  return out;
}

// Keeps the reply's bytes in place while the engine reads them. When the last reference to the
// GBytes goes, the vector is handed to recycle, if one is set, so its memory can be used again.
struct ReplyBody {
  std::vector<std::uint8_t> bytes;
  std::function<void(std::vector<std::uint8_t>)> recycle;
};

// Must run on the main thread. The body is not copied: the GBytes points into the vector held by
// the heap-allocated ReplyBody, so that vector must stay unchanged until the release callback
// runs, on whichever thread drops the last reference.
void finish(WebKitURISchemeRequest* req, SchemeResponse resp) {
  auto* data = new ReplyBody{std::move(resp.body), std::move(resp.recycle)};
  GBytes* bytes = g_bytes_new_with_free_func(
      data->bytes.data(), data->bytes.size(),
      [](gpointer p) {
        auto* body = static_cast<ReplyBody*>(p);
        if (body->recycle) body->recycle(std::move(body->bytes));
        delete body;
      },
      data);
  GInputStream* stream = request_trace_on() ? traced_reply_stream(bytes, webkit_uri_scheme_request_get_uri(req))
                                            : g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* r =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
  webkit_uri_scheme_response_set_status(r, static_cast<guint>(resp.status), nullptr);
  webkit_uri_scheme_response_set_content_type(r, resp.content_type.c_str());
  SoupMessageHeaders* hs = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  for (const auto& [k, v] : resp.headers.items()) soup_message_headers_append(hs, k.c_str(), v.c_str());
  // The handler's own headers may already hold a Content-Type. Replacing it after the append
  // leaves a single value that agrees with the one set on the response.
  soup_message_headers_replace(hs, "Content-Type", resp.content_type.c_str());
  // The response takes ownership of hs, which is why it is missing from the releases below.
  webkit_uri_scheme_response_set_http_headers(r, hs);
  webkit_uri_scheme_request_finish_with_response(req, r);
  g_object_unref(r);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

// Copies everything the handler needs out of the WebKit request, then calls the handler on the
// main thread. The handler may answer at once or later from any thread, but it has to answer:
// until then the extra reference taken here keeps the request alive and the page waiting.
void on_scheme_request(WebKitURISchemeRequest* req, gpointer user_data) {
  auto* entry = static_cast<SchemeEntry*>(user_data);
  if (request_trace_on()) request_mark(std::string("arrive ") + webkit_uri_scheme_request_get_uri(req));
  SchemeRequest r;
  const char* method = webkit_uri_scheme_request_get_http_method(req);
  r.method = method ? method : "GET";
  r.uri = webkit_uri_scheme_request_get_uri(req);
  split_uri(r.uri, r.host, r.path, r.query);
  read_headers(webkit_uri_scheme_request_get_http_headers(req), r.headers);
  GInputStream* body = webkit_uri_scheme_request_get_http_body(req);
  if (body) {
    r.body = read_body(body);
    g_object_unref(body);
  }
  if (request_trace_on()) request_mark("body read " + std::to_string(r.body.size()));
  WebKitWebView* view = webkit_uri_scheme_request_get_web_view(req);
  // Stays false when the request has no view, for instance because the view is already gone.
  r.from_main_window = view && view == entry->app->main_view();
  g_object_ref(req);
  // Shared by all copies of the responder, so just the first answer counts. A second one would
  // finish the request twice and drop a reference it does not hold.
  auto once = std::make_shared<std::atomic<bool>>(false);
  SchemeResponder respond = [req, once](SchemeResponse resp) {
    if (once->exchange(true)) return;
    if (request_trace_on()) request_mark("respond " + std::to_string(resp.body.size()));
    // std::function needs a callable that can be copied. The shared pointer meets that and lets
    // the body be moved through to finish without copying its bytes.
    auto shared = std::make_shared<SchemeResponse>(std::move(resp));
    App::post_main([req, shared] {
      if (start_trace_on()) start_mark(std::string("reply ") + webkit_uri_scheme_request_get_uri(req));
      if (request_trace_on()) request_mark("finish");
      finish(req, std::move(*shared));
      if (request_trace_on()) request_mark("finished");
      g_object_unref(req);
    });
  };
  if (start_trace_on()) start_mark("request " + r.uri);
  entry->handler(std::move(r), std::move(respond));
}

std::string js_string(const std::string& s) {
  return json(s).dump(-1, ' ', true, json::error_handler_t::replace);
}

}  // namespace

App::App(AppContext context, bool automation)
    : context_(std::move(context)), automation_(automation), impl_(std::make_unique<Impl>()) {
  // Inside an AppImage, /proc/self/exe points into a mount that goes away with the process, so a
  // restart has to use the image file itself.
  if (const char* appimage = g_getenv("APPIMAGE"); appimage && *appimage) {
    restart_program_ = appimage;
  } else {
    char path[4096];
    ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    // readlink adds no terminating zero, so the length comes from its result. On failure the path
    // stays empty and exit() ends the program without restarting it.
    if (n > 0) restart_program_.assign(path, static_cast<std::size_t>(n));
  }
  // Built before the bridge, which is handed a reference to it.
  events_ = std::make_unique<EventHub>(
      [this](std::uint64_t ch, const json& msg) { return deliver(ch, msg); });
  bridge_ = std::make_unique<Bridge>(Bridge::make_key(), *this, *events_,
                                     [this](FrameworkOp op, const json& args) { return window_op(op, args); });
  assets_ = std::make_unique<AssetServer>(context_);
}

App::~App() = default;

// Queues fn for the main loop when called from another thread. When the calling thread already
// owns the main context, as in a signal handler, GLib runs fn before this returns, so the caller
// must not hold a lock that fn also takes.
void App::post_main(std::function<void()> fn) {
  auto* heap = new std::function<void()>(std::move(fn));
  g_main_context_invoke_full(
      nullptr, G_PRIORITY_DEFAULT,
      [](gpointer p) -> gboolean {
        (*static_cast<std::function<void()>*>(p))();
        return G_SOURCE_REMOVE;
      },
      heap, [](gpointer p) { delete static_cast<std::function<void()>*>(p); });
}

// The returned sender works from any thread: it copies the message and posts the delivery. Its
// true means accepted for delivery, since the result of deliver is not known yet. It holds a plain
// pointer to this App, which must outlive the channel.
Channel App::channel(std::uint64_t id) {
  return Channel{id, [this, id](const json& msg) {
                   auto copy = std::make_shared<json>(msg);
                   post_main([this, id, copy] { deliver(id, *copy); });
                   return true;
                 }};
}

void App::spawn(std::function<void()> task) { Runtime::global().spawn(std::move(task)); }

// Just stores the pair. run() hands the stored schemes to the web context in one pass before it
// calls setup_, so a scheme added from setup_ or later is not registered with the engine.
void App::register_scheme(const std::string& scheme, SchemeHandler handler) {
  schemes_.emplace_back(scheme, std::move(handler));
}

// Must run on the main thread. True means that the script was handed to the engine, not that the
// page has processed the message.
bool App::deliver(std::uint64_t channel, const json& message) {
  if (!view_) return false;
  const char* uri = webkit_web_view_get_uri(view_);
  // The closing slash matters: without it, an address whose host merely begins with the same text
  // would also match.
  std::string origin = std::string(AppContext::kOrigin) + "/";
  if (!uri || std::strncmp(uri, origin.c_str(), origin.size()) != 0) return false;
  if (channel == 0) return true;  // a reachability probe
  // Channel 7 with the message {"a":1} becomes a call of __NORVANE_RX__ with the arguments 7 and
  // {"a":1}. The leading test makes the script do nothing on a page that has not set up the
  // receiver. The dump escapes everything outside ASCII and replaces invalid UTF-8, where the
  // default setting would throw.
  std::string script = "window.__NORVANE_RX__&&window.__NORVANE_RX__(" + std::to_string(channel) + "," +
                       message.dump(-1, ' ', true, json::error_handler_t::replace) + ");";
  webkit_web_view_evaluate_javascript(view_, script.c_str(), static_cast<gssize>(script.size()), nullptr,
                                      nullptr, nullptr, nullptr, nullptr);
  return true;
}

bool App::emit(const std::string& event, const json& payload) { return events_->emit(event, payload); }

// The window operations the page may ask for through the bridge; anything not listed is refused.
// The results of the window calls are not passed on, so the reply is ok even when no window
// exists.
CommandReply App::window_op(FrameworkOp op, const json& args) {
  const std::string label(AppContext::kMainWindow);
  switch (op) {
    case FrameworkOp::Minimize:
      minimize(label);
      break;
    case FrameworkOp::SetFocus:
      focus(label);
      break;
    case FrameworkOp::Show:
      show(label);
      break;
    case FrameworkOp::SetTheme: {
      // A missing, null or non-text theme becomes the empty string, which set_theme treats like
      // "light" by switching the dark preference off.
      std::string theme = args.contains("theme") && args["theme"].is_string() ? args["theme"].get<std::string>() : "";
      if (!theme.empty() && theme != "light" && theme != "dark")
        return CommandReply::fail("The window theme must be light, dark or null");
      set_theme(label, theme);
      break;
    }
    default:
      return CommandReply::fail("The operation is not allowed");
  }
  return CommandReply::ok(nullptr);
}

void App::set_composited_layers(bool on) {
  // Does nothing on machines with a GPU, where create_window left the engine's own policy in
  // place.
  if (!paint_directly_ || !view_) return;
  // The engine takes the change in the running page: it enters compositing
  // mode for the next frame, and leaves it again (releasing the layers'
  // tiles, not its GL context) when the policy goes back.
  webkit_settings_set_hardware_acceleration_policy(
      webkit_web_view_get_settings(view_),
      on ? WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS : WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
}

bool App::has_window(const std::string& label) const {
  // window_ is null before create_window and again after the window is destroyed, so the methods
  // that start with this test can be called at any time.
  return label == AppContext::kMainWindow && window_ != nullptr;
}

bool App::show(const std::string& label) {
  if (!has_window(label)) return false;
  start_mark("show");
  if (start_trace_on() && view_) trace_page_timeline(view_);
  gtk_widget_show_all(window_);
  start_mark("shown");
  return true;
}

bool App::focus(const std::string& label) {
  if (!has_window(label)) return false;
  gtk_window_present(GTK_WINDOW(window_));
  // Presenting the window raises it; the keyboard focus has to go to the view separately so that
  // typing reaches the page.
  gtk_widget_grab_focus(GTK_WIDGET(view_));
  return true;
}

bool App::unminimize(const std::string& label) {
  if (!has_window(label)) return false;
  gtk_window_deiconify(GTK_WINDOW(window_));
  return true;
}

bool App::minimize(const std::string& label) {
  if (!has_window(label)) return false;
  gtk_window_iconify(GTK_WINDOW(window_));
  return true;
}

// Follows the state the window system last reported, so it can lag behind a call to minimize() or
// unminimize().
bool App::is_minimized(const std::string& label) const { return has_window(label) && minimized_; }

bool App::set_theme(const std::string& label, const std::string& theme) {
  if (!has_window(label)) return false;
  GtkSettings* settings = gtk_settings_get_default();
  if (!settings) return true;
  // Setting the preference reloads GTK's theme even when the value does not
  // change (about 20 ms on the main thread, where the page's first request to
  // show the window waits behind it), so it is set only when it changes.
  gboolean dark = theme == "dark";
  gboolean current = FALSE;
  g_object_get(settings, "gtk-application-prefer-dark-theme", &current, nullptr);
  if (current != dark) g_object_set(settings, "gtk-application-prefer-dark-theme", dark, nullptr);
  return true;
}

// Returns an empty string on success, otherwise the reason. Settings and scripts are in place
// before the view exists, and the signal handlers are connected before the address is loaded, so
// the first load already passes through them.
std::string App::create_window(const WindowAttributes& attrs) {
  if (window_) return "the window " + attrs.label + " already exists";
  WebKitUserContentManager* ucm = webkit_user_content_manager_new();
  // Together with the top-frame option below, this limits the bridge script to pages of the
  // application's own origin; embedded frames and other origins do not get it.
  std::string allow = std::string(AppContext::kOrigin) + "/*";
  const char* allow_list[] = {allow.c_str(), nullptr};
  std::string script = bridge_->init_script();
  if (start_trace_on()) script += start_trace_page_script();
#ifdef NORVANE_AUTOMATION
  // End-to-end tests run without first-use hints unless a test asks for them.
  if (g_getenv("NORVANE_TEST_HINTS_OFF")) script += "\ntry { localStorage.setItem('qv:hints-off', '1'); } catch (e) {}\n";
  // A lower limit of exported file bytes, so a test meets the too-large choice with small files.
  if (const char* limit = g_getenv("NORVANE_TEST_EXPORT_LIMIT"); limit && g_ascii_strtoull(limit, nullptr, 10) > 0) {
    // The parsed number is written into the script, not the variable's text: "12abc" gives 12, and
    // text that does not start with a number gives 0 and is ignored.
    script += "\ntry { localStorage.setItem('qv:test-export-limit', '" + std::to_string(g_ascii_strtoull(limit, nullptr, 10)) + "'); } catch (e) {}\n";
  }
#endif
  // Injected at document start, so the bridge is ready before the page's own scripts run.
  WebKitUserScript* us = webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow_list, nullptr);
  webkit_user_content_manager_add_script(ucm, us);
  webkit_user_script_unref(us);

  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_enable_developer_extras(settings, automation_);
  webkit_settings_set_enable_write_console_messages_to_stdout(settings, automation_ || g_getenv("NORVANE_CONSOLE"));
  webkit_settings_set_javascript_can_access_clipboard(settings, TRUE);
  webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);
  // No back/forward cache: a document left for another keeps nothing running.
  // A cached one is suspended as it stands, with its IndexedDB transactions
  // open (a first open of the key store caught in its upgrade then holds
  // every later open of that database until the program ends), and the event
  // hub is cleared for the next load anyway.
  webkit_settings_set_enable_page_cache(settings, FALSE);
  // With no GPU to render with, the engine composites through a software GL:
  // each composited layer's tiles, their textures and the GL caches are then
  // plain process memory (about 85 MB for a page screen at rest), spent on
  // the same processor that would paint directly. Such machines paint
  // directly, except while a screen holds composited layers (see
  // set_composited_layers).
  paint_directly_ = !has_gpu_render_node();
  if (paint_directly_) webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
#ifdef NORVANE_AUTOMATION
  // End-to-end tests of the views that fall back when the engine has no WebGL.
  if (g_getenv("NORVANE_TEST_NO_WEBGL")) webkit_settings_set_enable_webgl(settings, FALSE);
#endif

  // Built with g_object_new because the context, the content manager and the automation flag can
  // be set just at construction.
  view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context_, "user-content-manager", ucm, "settings", settings,
                                       "is-controlled-by-automation", automation_, nullptr));
  // The view holds its own references to both objects by now.
  g_object_unref(ucm);
  g_object_unref(settings);
  if (!view_) return "the web view could not be created";

  window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window_), attrs.title.c_str());
  gtk_window_set_default_size(GTK_WINDOW(window_), attrs.width, attrs.height);
  GdkGeometry hints{};
  hints.min_width = attrs.min_width;
  hints.min_height = attrs.min_height;
  gtk_window_set_geometry_hints(GTK_WINDOW(window_), nullptr, &hints, GDK_HINT_MIN_SIZE);
  const auto& icon = AppContext::default_icon();
  // The pixels are 32 by 32 with four bytes each, 128 bytes a row and 4096 in all. The pixbuf does
  // not copy them, so the icon data must stay valid for as long as the window uses it.
  GdkPixbuf* pix = gdk_pixbuf_new_from_data(icon.data(), GDK_COLORSPACE_RGB, TRUE, 8, 32, 32, 32 * 4, nullptr,
                                            nullptr);
  gtk_window_set_icon(GTK_WINDOW(window_), pix);
  g_object_unref(pix);

  // Geometry restored from the last run; visibility is not.
  auto it = impl_->saved.find(attrs.label);
  if (it != impl_->saved.end()) {
    const auto& g = it->second;
    // Saved sizes are raised to the current minimum: with a minimum of 800, a saved width of 640
    // opens as 800.
    gtk_window_set_default_size(GTK_WINDOW(window_), std::max(g.width, attrs.min_width),
                                std::max(g.height, attrs.min_height));
    // A position is applied when both coordinates were recorded; otherwise the window manager
    // places the window.
    if (g.x && g.y) gtk_window_move(GTK_WINDOW(window_), *g.x, *g.y);
    gtk_window_set_decorated(GTK_WINDOW(window_), g.decorated);
    // Comes after the normal size is set, so leaving the maximized state returns to that size.
    if (g.maximized) gtk_window_maximize(GTK_WINDOW(window_));
    if (g.fullscreen) gtk_window_fullscreen(GTK_WINDOW(window_));
    // Starts the live record from the saved one. If no move or resize follows, exit() writes the
    // same values back.
    impl_->geometry = g;
  } else {
    impl_->geometry.width = attrs.width;
    impl_->geometry.height = attrs.height;
  }

  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
  // Marks the view itself as visible; nothing appears until the window is shown.
  gtk_widget_show(GTK_WIDGET(view_));

  g_signal_connect(window_, "delete-event", NV_CB(+[](GtkWidget*, GdkEvent*, gpointer self) -> gboolean {
                     auto* app = static_cast<App*>(self);
                     // True from the handler means it dealt with the close, for example by keeping
                     // the program running. Otherwise an exit is requested, which can still be
                     // prevented. Both paths return TRUE, so GTK does not destroy the window by
                     // itself.
                     if (app->window_event_ && app->window_event_(*app, WindowEvent::CloseRequested)) return TRUE;
                     app->request_exit(0);
                     return TRUE;
                   }),
                   this);
  g_signal_connect(window_, "configure-event",
                   NV_CB(+[](GtkWidget* w, GdkEventConfigure*, gpointer self) -> gboolean {
                     auto* app = static_cast<App*>(self);
                     auto& g = app->impl_->geometry;
                     // Size and position are recorded in the normal state alone. A 1000 by 700
                     // window that is maximized keeps 1000 by 700 here, and returns to it after a
                     // restart.
                     if (!g.maximized && !g.fullscreen) {
                       gtk_window_get_size(GTK_WINDOW(w), &g.width, &g.height);
                       int x = 0, y = 0;
                       gtk_window_get_position(GTK_WINDOW(w), &x, &y);
                       g.x = x;
                       g.y = y;
                     }
                     // This event comes for moves as well as size changes, so Resized is reported
                     // for both.
                     if (app->window_event_) app->window_event_(*app, WindowEvent::Resized);
                     return FALSE;
                   }),
                   this);
  g_signal_connect(window_, "window-state-event",
                   NV_CB(+[](GtkWidget*, GdkEventWindowState* ev, gpointer self) -> gboolean {
                     auto* app = static_cast<App*>(self);
                     auto& g = app->impl_->geometry;
                     g.maximized = ev->new_window_state & GDK_WINDOW_STATE_MAXIMIZED;
                     g.fullscreen = ev->new_window_state & GDK_WINDOW_STATE_FULLSCREEN;
                     bool was = app->minimized_;
                     app->minimized_ = ev->new_window_state & GDK_WINDOW_STATE_ICONIFIED;
                     // The event also fires for other state changes, so Minimized is reported just
                     // on the step from not minimized to minimized. minimized_ is updated first,
                     // and the handler sees the new value.
                     if (app->minimized_ && !was && app->window_event_)
                       app->window_event_(*app, WindowEvent::Minimized);
                     return FALSE;
                   }),
                   this);
  g_signal_connect(window_, "destroy", NV_CB(+[](GtkWidget*, gpointer self) {
                     auto* app = static_cast<App*>(self);
                     // Both pointers are cleared before the event goes out, so handlers find no
                     // window. exit() then skips the geometry save as well.
                     app->window_ = nullptr;
                     app->view_ = nullptr;
                     if (app->window_event_) app->window_event_(*app, WindowEvent::Destroyed);
                   }),
                   this);

  // Navigation stays on the application's own origin; new windows are denied.
  g_signal_connect(view_, "decide-policy",
                   NV_CB(+[](WebKitWebView*, WebKitPolicyDecision* d, WebKitPolicyDecisionType type,
                                  gpointer self) -> gboolean {
                     auto* app = static_cast<App*>(self);
                     // Response decisions are a different type and must not reach the navigation
                     // cast below; FALSE leaves them to the engine.
                     if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
                     auto* nav = WEBKIT_NAVIGATION_POLICY_DECISION(d);
                     WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(nav);
                     WebKitURIRequest* req = webkit_navigation_action_get_request(action);
                     const char* uri = webkit_uri_request_get_uri(req);
                     if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
                       // The request for a new window is dropped and its address goes to
                       // open_link. TRUE tells the engine that the decision has been made.
                       webkit_policy_decision_ignore(d);
                       if (uri && app->open_link) app->open_link(uri);
                       return TRUE;
                     }
                     // A refused address goes to open_link, and the page stays where it is.
                     if (uri && app->allow_navigation && !app->allow_navigation(uri)) {
                       webkit_policy_decision_ignore(d);
                       if (app->open_link) app->open_link(uri);
                       return TRUE;
                     }
                     return FALSE;
                   }),
                   this);
  g_signal_connect(view_, "create", NV_CB(+[](WebKitWebView*, WebKitNavigationAction* action,
                                                   gpointer self) -> GtkWidget* {
                     auto* app = static_cast<App*>(self);
                     WebKitURIRequest* req = webkit_navigation_action_get_request(action);
                     const char* uri = webkit_uri_request_get_uri(req);
                     if (uri && app->open_link) app->open_link(uri);
                     // Null means that no new view is made for a script's request to open a
                     // window.
                     return nullptr;
                   }),
                   this);

  // Each page load starts with no event listeners (see EventHub::clear).
  g_signal_connect(view_, "load-changed", NV_CB(+[](WebKitWebView*, WebKitLoadEvent ev, gpointer self) {
                     // At the commit the new document replaces the old one. Clearing when the load
                     // starts would be too early, since a load can still fail and leave the old
                     // page in use.
                     if (ev == WEBKIT_LOAD_COMMITTED) static_cast<App*>(self)->events_->clear();
                   }),
                   this);

  if (start_trace_on()) {
    g_signal_connect(view_, "load-changed", NV_CB(+[](WebKitWebView*, WebKitLoadEvent ev, gpointer) {
                       // Indexed by WebKitLoadEvent, so the order must match that enum: started,
                       // redirected, committed, finished.
                       static const char* names[] = {"load started", "load redirected", "load committed", "load finished"};
                       start_mark(names[ev]);
                     }),
                     nullptr);
    g_signal_connect(window_, "map-event", NV_CB(+[](GtkWidget*, GdkEvent*, gpointer) -> gboolean {
                       start_mark("mapped");
                       return FALSE;
                     }),
                     nullptr);
  }
  start_mark("load uri");
  webkit_web_view_load_uri(view_, attrs.url.c_str());
  if (attrs.visible) gtk_widget_show_all(window_);
  return {};
}

// Asks exit_request_ first, which can set prevented to keep the program running. A restart skips
// the question and goes ahead.
void App::request_exit(int code) {
  ExitRequest req{code, false};
  if (code != kRestartCode && exit_request_) exit_request_(*this, req);
  if (!req.prevented) exit(code);
}

// Does not return. The first call saves the geometry while the window still exists, then runs the
// hooks; after that the process is replaced for a restart or ended.
void App::exit(int code) {
  if (!impl_->exiting) {
    impl_->exiting = true;
    if (window_) {
      impl_->saved[std::string(AppContext::kMainWindow)] = impl_->geometry;
      save_geometry(impl_->geometry_file, impl_->saved);
    }
    for (auto& hook : exit_hooks_) hook();
  }
  // _exit and execv do not flush stdio buffers, so pending output would be lost without this.
  std::fflush(stdout);
  std::fflush(stderr);
#ifdef NORVANE_AUTOMATION
  // End-to-end tests read the status the program ended with here.
  if (const char* status_file = g_getenv("NORVANE_TEST_EXIT_FILE")) {
    if (FILE* f = std::fopen(status_file, "w")) {
      std::fprintf(f, "%d\n", code);
      std::fclose(f);
    }
  }
#endif
  if (code == kRestartCode && !restart_program_.empty()) {
    // The new program must find the single-instance name free, or it would
    // take itself for a second instance and exit.
    release_single_instance();
    const char* argv[] = {restart_program_.c_str(), nullptr};
    // On success this replaces the process and does not come back; reaching the next line means
    // that it failed. The new program gets its path as sole argument and inherits the environment.
    execv(restart_program_.c_str(), const_cast<char* const*>(argv));
    _exit(1);
  }
  // Leaves without running static destructors or atexit handlers, so cleanup that must happen
  // belongs in the exit hooks.
  _exit(code);
}

// Must be called on the main thread and does not return. The order matters: the folders come
// before the web engine uses them, the schemes before a page can load from them, and setup_ just
// before the loop.
void App::run() {
  impl_->geometry_file = config_dir(std::string(AppContext::kIdentifier)) / ".window-state.json";
  impl_->saved = load_geometry(impl_->geometry_file);

  auto data = data_dir(std::string(AppContext::kIdentifier));
  // Folders this program makes are private to the user; the web engine would
  // otherwise create the data folder first, readable by everyone.
  if (!data.empty()) native_sql::make_private_dirs(data);
  std::string cache_base = g_get_user_cache_dir();
  std::string web_data = (data / "webview").string();
  std::string web_cache = cache_base + "/" + std::string(AppContext::kIdentifier) + "/webview";
  impl_->data_manager = WEBKIT_WEBSITE_DATA_MANAGER(g_object_new(
      WEBKIT_TYPE_WEBSITE_DATA_MANAGER, "base-data-directory", web_data.c_str(), "base-cache-directory",
      web_cache.c_str(), nullptr));
  // Without a GPU, the layers a screen composites (the canvas) are painted by
  // the engine's CPU rasteriser on its painting threads rather than through
  // the software GL, which spent 100-200 ms and every processor on a frame
  // that mounts a batch of canvas elements. Read by the web processes when
  // they start; a value the user set is kept.
  if (!has_gpu_render_node()) g_setenv("WEBKIT_SKIA_ENABLE_CPU_RENDERING", "1", FALSE);
  start_mark("run");
  web_context_ = webkit_web_context_new_with_website_data_manager(impl_->data_manager);
  start_mark("web context");
  if (start_trace_on())
    g_signal_connect(web_context_, "initialize-web-extensions", NV_CB(+[](WebKitWebContext*, gpointer) {
                       start_mark("web process");
                     }),
                     nullptr);
  WebKitSecurityManager* sec = webkit_web_context_get_security_manager(web_context_);

  register_scheme(std::string(AppContext::kAssetScheme), [this](SchemeRequest req, SchemeResponder respond) {
    if (req.method != "GET" && req.method != "HEAD") {
      respond(SchemeResponse::text(405, "Only GET is served here"));
      return;
    }
#ifdef NORVANE_AUTOMATION
    // Benchmarks of the engine's own cost of a reply: that many bytes, made
    // at once on this thread.
    constexpr std::string_view kBytesRoute = "/__bench/bytes/";
    if (g_getenv("NORVANE_TEST_BYTES_ROUTE") && req.path.starts_with(kBytesRoute)) {
      auto n = g_ascii_strtoull(req.path.c_str() + kBytesRoute.size(), nullptr, 10);
      // The path "/__bench/bytes/1000" gives 1000 bytes of value 7. The size is capped at
      // 268435456 bytes, and text that is not a number gives an empty body.
      respond(SchemeResponse::bytes(200, "application/octet-stream", std::vector<std::uint8_t>(std::min<guint64>(n, 1u << 28), 7)));
      return;
    }
#endif
    // The query and the headers play no part here; the path alone selects the asset.
    respond(assets_->serve(req.path));
  });
  register_scheme(std::string(AppContext::kIpcScheme), [this](SchemeRequest req, SchemeResponder respond) {
    bridge_->handle(std::move(req), std::move(respond));
  });
  for (auto& [name, handler] : schemes_) {
    // The entry holds its own copy of the handler, so it does not depend on the schemes_ vector
    // staying unchanged.
    auto* entry = new SchemeEntry{this, handler};
    webkit_web_context_register_uri_scheme(web_context_, name.c_str(), on_scheme_request, entry,
                                           [](gpointer p) { delete static_cast<SchemeEntry*>(p); });
    // Pages and requests on these schemes count as secure and may be fetched across origins. The
    // asset and bridge schemes differ, so the page's calls to the bridge need the second setting.
    webkit_security_manager_register_uri_scheme_as_secure(sec, name.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(sec, name.c_str());
  }

#ifdef NORVANE_AUTOMATION
  // Test builds trust the local test server's own certificate for 127.0.0.1
  // (named by NORVANE_TEST_SERVER_CERT); release builds check every one.
  if (const char* pem = g_getenv("NORVANE_TEST_SERVER_CERT"); pem && *pem) {
    GError* err = nullptr;
    GTlsCertificate* cert = g_tls_certificate_new_from_file(pem, &err);
    if (cert) {
      // The exception covers this one certificate on this one host; other hosts go through the
      // normal check.
      webkit_web_context_allow_tls_certificate_for_host(web_context_, cert, "127.0.0.1");
      g_object_unref(cert);
    } else {
      std::fprintf(stderr, "test server certificate not loaded: %s\n", err ? err->message : pem);
      g_clear_error(&err);
    }
  }
  if (automation_) {
    webkit_web_context_set_automation_allowed(web_context_, TRUE);
    g_signal_connect(web_context_, "automation-started",
                     NV_CB(+[](WebKitWebContext*, WebKitAutomationSession* session, gpointer self) {
                       WebKitApplicationInfo* info = webkit_application_info_new();
                       webkit_application_info_set_name(info, "Norvane");
                       webkit_application_info_set_version(info, 0, 13, 0);
                       webkit_automation_session_set_application_info(session, info);
                       webkit_application_info_unref(info);
                       g_signal_connect(session, "create-web-view",
                                        NV_CB(+[](WebKitAutomationSession*, gpointer self2) -> WebKitWebView* {
                                          // Hands the test driver the application's existing view
                                          // instead of a new one. The engine requires a view
                                          // created as controlled by automation, which
                                          // create_window does from the same automation_ flag.
                                          return static_cast<App*>(self2)->view_;
                                        }),
                                        self);
                     }),
                     this);
  }
#endif

  if (setup_) {
    std::string err = setup_(*this);
    if (!err.empty()) {
      std::fprintf(stderr, "Failed to setup app: %s\n", err.c_str());
      std::fflush(stderr);
      // A failed setup leaves at once, without the exit hooks and without writing the geometry
      // file.
      _exit(1);
    }
  }
  start_mark("main loop");
  gtk_main();
  // The member function above, not the C library's: once the loop has been quit, it saves the
  // geometry and runs the hooks.
  exit(0);
}

}  // namespace norvane::shell
