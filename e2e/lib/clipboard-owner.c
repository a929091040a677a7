/* Owns the clipboard as another program does: `clipboard-owner HTML TEXT`
 * offers text/html (when HTML is not empty) and plain text until it loses
 * the clipboard or is ended. Prints "ready" once it owns it. */
#include <gtk/gtk.h>
#include <stdio.h>
#include <string.h>

static const char* html;
static const char* text;

static void on_get(GtkClipboard* c, GtkSelectionData* data, guint info, gpointer u) {
  if (info == 1) {
    gtk_selection_data_set(data, gdk_atom_intern_static_string("text/html"), 8, (const guchar*)html, (gint)strlen(html));
  } else {
    gtk_selection_data_set_text(data, text, -1);
  }
}

static void on_clear(GtkClipboard* c, gpointer u) { gtk_main_quit(); }

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  if (argc < 3) return 2;
  html = argv[1];
  text = argv[2];
  GtkTargetList* list = gtk_target_list_new(NULL, 0);
  if (html[0]) gtk_target_list_add(list, gdk_atom_intern_static_string("text/html"), 0, 1);
  gtk_target_list_add_text_targets(list, 2);
  gint n = 0;
  GtkTargetEntry* targets = gtk_target_table_new_from_list(list, &n);
  GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
  if (!gtk_clipboard_set_with_data(clipboard, targets, (guint)n, on_get, on_clear, NULL)) return 1;
  printf("ready\n");
  fflush(stdout);
  gtk_main();
  gtk_target_table_free(targets, n);
  gtk_target_list_unref(list);
  return 0;
}
