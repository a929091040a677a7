/*
 * Shows GTK's native save and folder dialogs on the main thread while the calling thread waits for
 * the result. Both choosers go through run_dialog, which posts the dialog to the main loop and
 * blocks on a future; on_response fulfils the matching promise. The choosers keep a reference to
 * the App, so it must outlive them.
 */
#include "save_dialog.h"

#include <gtk/gtk.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <optional>

#include "shell/app.h"

namespace norvane {

namespace {

// Shared by the waiting call and the dialog. run_dialog allocates it and on_response deletes it,
// after the future has its value.
struct PendingDialog {
  std::promise<SaveChoice> promise;
  GtkFileChooserNative* dialog = nullptr;
};

void on_response(GtkNativeDialog*, gint response, gpointer data) {
  auto* pending = static_cast<PendingDialog*>(data);
  // Stands for every response other than accept, such as the cancel button or a closed dialog.
  SaveChoice choice = SaveChoice::cancelled();
  if (response == GTK_RESPONSE_ACCEPT) {
    GFile* file = gtk_file_chooser_get_file(GTK_FILE_CHOOSER(pending->dialog));
    // A place without a local path, such as some network locations, gives null here and becomes
    // the error choice below.
    char* path = file ? g_file_get_path(file) : nullptr;
    if (path)
      choice = SaveChoice::path(path);
    else
      choice = SaveChoice::error("The chosen place is not a folder on this computer");
    g_free(path);
    if (file) g_object_unref(file);
  }
  pending->promise.set_value(std::move(choice));
  g_object_unref(pending->dialog);
  delete pending;
}

#ifdef NORVANE_AUTOMATION
// The answer comes from the file the variable `seam` names, read at each
// dialog so a test can change it between dialogs.
std::optional<SaveChoice> test_choice(const char* seam) {
  const char* file = std::getenv(seam);
  if (!file) return std::nullopt;
  std::string answer;
  // Takes the first line alone. A file that cannot be opened leaves the answer empty, which counts
  // as cancelled.
  std::getline(std::ifstream(file), answer);
  if (answer.empty() || answer == "cancel") return SaveChoice::cancelled();
  return SaveChoice::path(answer);
}
#endif

// Shows a modal file dialog over the main window and waits for the answer;
// called off the main thread.
SaveChoice run_dialog(shell::App& app, GtkFileChooserAction action, std::function<void(GtkFileChooser*)> configure) {
  auto* pending = new PendingDialog;
  // Taken before posting, because pending may already be deleted once the main thread has run.
  auto answer = pending->promise.get_future();
  shell::App::post_main([&app, pending, action, configure = std::move(configure)] {
    GtkWindow* parent = app.main_gtk_window() ? GTK_WINDOW(app.main_gtk_window()) : nullptr;
    pending->dialog = gtk_file_chooser_native_new(nullptr, parent, action, nullptr, nullptr);
    configure(GTK_FILE_CHOOSER(pending->dialog));
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(pending->dialog), TRUE);
    g_signal_connect(pending->dialog, "response", G_CALLBACK(on_response), pending);
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(pending->dialog));
  });
  // Blocks until on_response runs. On the main thread this would stop the very loop that has to
  // show the dialog and deliver its response.
  return answer.get();
}

}  // namespace

SaveChooser gtk_save_chooser(shell::App& app) {
  return [&app](const std::string& suggested) -> SaveChoice {
#ifdef NORVANE_AUTOMATION
    // Names are logged just when the dialog is replaced too, so a real dialog leaves no entry.
    if (const char* log = std::getenv("NORVANE_TEST_SAVE_LOG"); log && std::getenv("NORVANE_TEST_SAVE_DIALOG"))
      std::ofstream(log, std::ios::app) << suggested << "\n";
    if (auto choice = test_choice("NORVANE_TEST_SAVE_DIALOG")) return *choice;
#endif
    return run_dialog(app, GTK_FILE_CHOOSER_ACTION_SAVE, [suggested](GtkFileChooser* chooser) {
      gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
      gtk_file_chooser_set_current_name(chooser, suggested.c_str());
    });
  };
}

FolderChooser gtk_folder_chooser(shell::App& app) {
  return [&app]() -> SaveChoice {
#ifdef NORVANE_AUTOMATION
    if (auto choice = test_choice("NORVANE_TEST_FOLDER_DIALOG")) return *choice;
#endif
    return run_dialog(app, GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, [](GtkFileChooser*) {});
  };
}

}  // namespace norvane
