// The engine's floor for start-up: a bare GTK window with a WebKit view that
// loads an empty page from a custom scheme like the program's own, and shows
// itself when that page has loaded. Run by bench/startup/run.mjs.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstring>

static void on_request(WebKitURISchemeRequest* req, gpointer) {
  static const char kPage[] = "<!doctype html><html><head><title>Bare</title></head><body></body></html>";
  GInputStream* stream = g_memory_input_stream_new_from_data(kPage, sizeof kPage - 1, nullptr);
  webkit_uri_scheme_request_finish(req, stream, sizeof kPage - 1, "text/html");
  g_object_unref(stream);
}

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  WebKitWebContext* ctx = webkit_web_context_new();
  webkit_web_context_register_uri_scheme(ctx, "bare", on_request, nullptr, nullptr);
  webkit_security_manager_register_uri_scheme_as_secure(webkit_web_context_get_security_manager(ctx), "bare");
  GtkWidget* win = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(win), "Bare");
  gtk_window_set_default_size(GTK_WINDOW(win), 1200, 800);
  GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", ctx, nullptr));
  gtk_container_add(GTK_CONTAINER(win), view);
  g_signal_connect(view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent ev, gpointer w) {
                     if (ev == WEBKIT_LOAD_FINISHED) gtk_widget_show_all(GTK_WIDGET(w));
                   }),
                   win);
  g_signal_connect(win, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), "bare://localhost/index.html");
  gtk_main();
  return 0;
}
