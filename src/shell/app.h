// Our webview application shell over GTK 3 and WebKitGTK: the one main
// window with its web view, custom schemes, the command bridge, events to
// the page, managed state, plugins (single instance, window geometry) and
// exiting.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app_context.h"
#include "commands.h"
#include "shell/assets.h"
#include "shell/bridge.h"
#include "shell/scheme.h"
#include "shell/state.h"

typedef struct _GtkWidget GtkWidget;
typedef struct _WebKitWebView WebKitWebView;
typedef struct _WebKitWebContext WebKitWebContext;

namespace norvane::shell {

struct WindowAttributes {
  std::string label = "main";
  std::string url;  // e.g. "norvane://localhost/index.html"
  std::string title;
  int width = 1200, height = 800, min_width = 720, min_height = 480;
  bool visible = false;
};

// What the window reports to the window-event handler.
enum class WindowEvent { CloseRequested, Resized, Minimized, Destroyed };

// A request to end the event loop; `prevent` holds it back.
struct ExitRequest {
  int code = 0;
  bool prevented = false;
};

class App final : public CommandHost {
 public:
  static constexpr int kRestartCode = 2147483647;

  App(AppContext context, bool automation);
  ~App() override;

  // Managed state.
  StateRegistry& state() override { return state_; }
  Channel channel(std::uint64_t id) override;
  void spawn(std::function<void()> task) override;

  const AppContext& context() const { return context_; }

  void register_scheme(const std::string& scheme, SchemeHandler handler);
  void set_setup(std::function<std::string(App&)> setup) { setup_ = std::move(setup); }
  // Returns true when the close should be held back.
  void set_window_event_handler(std::function<bool(App&, WindowEvent)> h) { window_event_ = std::move(h); }
  void set_exit_request_handler(std::function<void(App&, ExitRequest&)> h) { exit_request_ = std::move(h); }
  // Called at exit, in order, before the process ends.
  void on_exit(std::function<void()> fn) { exit_hooks_.push_back(std::move(fn)); }

  // Builds the shell (web context, schemes, the bridge) and runs the event
  // loop; never returns.
  [[noreturn]] void run();

  // Creates the main window. Returns an error text, empty on success.
  std::string create_window(const WindowAttributes& attrs);

  // Window operations (main thread). False when there is no such window.
  bool has_window(const std::string& label) const;
  bool show(const std::string& label);
  bool focus(const std::string& label);
  bool unminimize(const std::string& label);
  bool minimize(const std::string& label);
  bool is_minimized(const std::string& label) const;
  bool set_theme(const std::string& label, const std::string& theme);

  // Composited layers for the main view while `on`, on a machine that
  // otherwise paints without compositing (no GPU); elsewhere the engine
  // composites always and this does nothing.
  void set_composited_layers(bool on);

  // Sends an event to the page; false when the page can't be reached.
  bool emit(const std::string& event, const json& payload);

  // Requests an exit as the user or the system would: goes through the exit
  // request handler, which may hold it back.
  void request_exit(int code);
  // Ends the process now (exit hooks run first). kRestartCode restarts.
  [[noreturn]] void exit(int code);
  // The program a restart starts: $APPIMAGE, else this executable as it was
  // at start (an installed update may have replaced the file since).
  void set_restart_program(std::string path) { restart_program_ = std::move(path); }

  // Runs `fn` on the main thread.
  static void post_main(std::function<void()> fn);

  // Called from the single-instance service on the main thread.
  std::function<void(const std::vector<std::string>& argv, const std::string& cwd)> second_instance;

  // Navigation policy hooks: whether the main view may go to an address, and
  // what to do with an address that must open outside the program.
  std::function<bool(const std::string& uri)> allow_navigation;
  std::function<void(const std::string& uri)> open_link;

  WebKitWebView* main_view() const { return view_; }
  GtkWidget* main_gtk_window() const { return window_; }
  EventHub& events() { return *events_; }

 private:
  struct Impl;
  friend struct Impl;
  bool deliver(std::uint64_t channel, const json& message);
  CommandReply window_op(FrameworkOp op, const json& args);

  AppContext context_;
  bool automation_;
  StateRegistry state_;
  std::unique_ptr<EventHub> events_;
  std::unique_ptr<Bridge> bridge_;
  std::unique_ptr<AssetServer> assets_;
  std::function<std::string(App&)> setup_;
  std::function<bool(App&, WindowEvent)> window_event_;
  std::function<void(App&, ExitRequest&)> exit_request_;
  std::vector<std::function<void()>> exit_hooks_;
  std::vector<std::pair<std::string, SchemeHandler>> schemes_;
  WebKitWebContext* web_context_ = nullptr;
  GtkWidget* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  bool minimized_ = false;
  bool paint_directly_ = false;
  std::string restart_program_;
  std::unique_ptr<Impl> impl_;
};

}  // namespace norvane::shell
