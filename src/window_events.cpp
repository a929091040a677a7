/*
 * Connects the GTK shell to the program's own handlers. install_native_services() fills a Desktop
 * with functions for links, delays, dialogs and exit, registers it as managed state, and routes
 * window events, exit requests, navigation and termination signals. attach_main_window() adds file
 * drops, where a DropTracker carries the context and position from the drop to the later arrival
 * of its data. The callbacks keep a reference or pointer to `app`, so it has to outlive them.
 */
#include "window_events.h"

#include <glib-unix.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "desktop.h"
#include "save_dialog.h"
#include "shell/app.h"

namespace norvane {

namespace {

std::string open_with_system(const std::string& uri) {
  GdkDisplay* display = gdk_display_get_default();
  // The launch context is a new object that we own, so it is released after the launch. Without a
  // display the link is opened with no context.
  GAppLaunchContext* context = display ? G_APP_LAUNCH_CONTEXT(gdk_display_get_app_launch_context(display)) : nullptr;
  GError* error = nullptr;
  gboolean ok = g_app_info_launch_default_for_uri(uri.c_str(), context, &error);
  if (context) g_object_unref(context);
  if (ok) return {};
  // The message is copied before the error that owns it is freed.
  std::string text = error && error->message ? error->message : "The link could not be opened";
  if (error) g_error_free(error);
  return text;
}

// Only the wait happens on the detached thread; `fn` itself is handed to post_main(). There is no
// handle to cancel it, so whatever `fn` captures must still be valid after the delay.
void run_later(std::chrono::milliseconds delay, std::function<void()> fn) {
  try {
    std::thread([delay, fn = std::move(fn)]() mutable {
      std::this_thread::sleep_for(delay);
      shell::App::post_main(std::move(fn));
    }).detach();
  } catch (...) {
    // Reached when the thread can't be started. The process then ends with status 1, so `fn` is
    // never silently dropped.
    std::fprintf(stderr, "failed to spawn thread\n");
    std::fflush(stderr);
    std::_Exit(1);
  }
}

gboolean on_terminate(gpointer data) {
  // GLib calls this from the main loop and not inside the signal handler, so ordinary code may run
  // here. The source is kept because an exit request can be prevented, and a later signal must be
  // able to ask again.
  static_cast<shell::App*>(data)->request_exit(0);
  return G_SOURCE_CONTINUE;
}

// --- Files dropped from outside ---------------------------------------------

struct DropTracker {
  shell::App* app = nullptr;
  // Holds a reference of its own while set; null when no drop is waiting.
  GdkDragContext* pending = nullptr;  // the drop whose data we asked for
  int x = 0, y = 0;
};

GdkAtom uri_list_atom() { return gdk_atom_intern_static_string("text/uri-list"); }

// A drag from another program that offers file addresses. Drags that start
// in this program (the page's own) have a source widget here.
bool is_external_file_drag(GdkDragContext* context) {
  if (gtk_drag_get_source_widget(context)) return false;
  for (GList* l = gdk_drag_context_list_targets(context); l; l = l->next)
    if (GDK_POINTER_TO_ATOM(l->data) == uri_list_atom()) return true;
  return false;
}

gboolean on_drag_motion(GtkWidget*, GdkDragContext* context, gint, gint, guint time, gpointer) {
  // FALSE leaves the drag to the web view. TRUE further down ends the signal, so the view's own
  // handler does not run for files from outside.
  if (!is_external_file_drag(context)) return FALSE;
  gdk_drag_status(context, GDK_ACTION_COPY, time);
  return TRUE;
}

void on_drag_leave(GtkWidget* widget, GdkDragContext* context, guint, gpointer) {
  // This signal has no return value to claim it with, so it is stopped by name to keep it from the
  // web view.
  if (is_external_file_drag(context)) g_signal_stop_emission_by_name(widget, "drag-leave");
}

gboolean on_drag_drop(GtkWidget* widget, GdkDragContext* context, gint x, gint y, guint time, gpointer data) {
  if (!is_external_file_drag(context)) return FALSE;
  auto* tracker = static_cast<DropTracker*>(data);
  // An earlier drop whose data never came still holds a reference, which would leak if it were
  // just overwritten.
  if (tracker->pending) g_object_unref(tracker->pending);
  tracker->pending = GDK_DRAG_CONTEXT(g_object_ref(context));
  tracker->x = x;
  tracker->y = y;
  // The data comes back through drag-data-received, which matches it against `pending`, so the
  // tracker must be filled in before asking.
  gtk_drag_get_data(widget, context, uri_list_atom(), time);
  return TRUE;
}

void on_drag_data_received(GtkWidget* widget, GdkDragContext* context, gint, gint, GtkSelectionData* selection,
                           guint, guint time, gpointer data) {
  auto* tracker = static_cast<DropTracker*>(data);
  // Data that was not asked for here, such as the web view's own request, passes on untouched.
  if (context != tracker->pending) return;
  g_signal_stop_emission_by_name(widget, "drag-data-received");
  g_object_unref(tracker->pending);
  tracker->pending = nullptr;

  std::vector<std::string> paths;
  if (gchar** uris = gtk_selection_data_get_uris(selection)) {
    for (gchar** u = uris; *u; ++u) {
      if (gchar* path = g_filename_from_uri(*u, nullptr, nullptr)) {
        paths.emplace_back(path);
        g_free(path);
      }
    }
    g_strfreev(uris);
  }
  // The drop counts as successful if at least one path came out of it. FALSE tells the source not
  // to delete its originals.
  gtk_drag_finish(context, !paths.empty(), FALSE, time);
  on_files_dropped(tracker->app->state(), tracker->x, tracker->y, paths);
}

}  // namespace

void install_native_services(shell::App& app) {
  auto desktop = std::make_shared<Desktop>();
  desktop->emit = [&app](const std::string& event, const json& payload) { return app.emit(event, payload); };
  desktop->request_exit = [&app](int code) { app.request_exit(code); };
  desktop->run_later = run_later;
  desktop->open_uri = open_with_system;
  desktop->choose_save_path = gtk_save_chooser(app);
  desktop->choose_folder = gtk_folder_chooser(app);
  desktop->set_composited_layers = [&app](bool on) { app.set_composited_layers(on); };
  app.state().manage(desktop);

  const std::string main(AppContext::kMainWindow);
  app.set_window_event_handler([main](shell::App& a, shell::WindowEvent event) {
    MainWindowEvent e = MainWindowEvent::Resized;
    switch (event) {
      case shell::WindowEvent::CloseRequested: e = MainWindowEvent::CloseRequested; break;
      case shell::WindowEvent::Resized: e = MainWindowEvent::Resized; break;
      case shell::WindowEvent::Minimized: e = MainWindowEvent::Minimized; break;
      case shell::WindowEvent::Destroyed: e = MainWindowEvent::Destroyed; break;
    }
    // The minimized state is read anew for every event, not only for Minimized.
    return on_main_window_event(a.state(), e, a.is_minimized(main));
  });
  app.set_exit_request_handler([](shell::App& a, shell::ExitRequest& request) {
    // Only ever set to true, so a request that is already prevented stays so.
    if (on_exit_requested(a.state(), request.code)) request.prevented = true;
  });

  app.allow_navigation = [](const std::string& uri) { return allow_navigation(uri); };
  // The opener is copied, so replacing desktop->open_uri later does not change how links open.
  app.open_link = [opener = desktop->open_uri](const std::string& uri) { open_link_externally(uri, opener); };

  // Being told to end (a logout, a shutdown, kill, Ctrl+C in a terminal) goes
  // through the same handshake as closing the window, so edits are saved.
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) g_unix_signal_add(sig, on_terminate, &app);
}

void attach_main_window(shell::App& app) {
  WebKitWebView* view = app.main_view();
  if (!view) return;
  auto* tracker = new DropTracker{&app, nullptr, 0, 0};  // lives as long as the view
  // Handlers connected this way run before the web view's own, which lets them claim a drag first.
  // All four get the same tracker, but only the last two use it.
  g_signal_connect(view, "drag-motion", G_CALLBACK(on_drag_motion), tracker);
  g_signal_connect(view, "drag-leave", G_CALLBACK(on_drag_leave), tracker);
  g_signal_connect(view, "drag-drop", G_CALLBACK(on_drag_drop), tracker);
  g_signal_connect(view, "drag-data-received", G_CALLBACK(on_drag_data_received), tracker);
}

}  // namespace norvane
