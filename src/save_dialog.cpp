#include "save_dialog.h"

#include <gtk/gtk.h>

#include <cstdlib>
#include <fstream>
#include <future>
#include <memory>
#include <optional>

#include "shell/app.h"

namespace norvane {

namespace {

struct PendingDialog {
  std::promise<SaveChoice> promise;
  GtkFileChooserNative* dialog = nullptr;
};

void on_response(GtkNativeDialog*, gint response, gpointer data) {
  auto* pending = static_cast<PendingDialog*>(data);
  SaveChoice choice = SaveChoice::cancelled();
  if (response == GTK_RESPONSE_ACCEPT) {
    GFile* file = gtk_file_chooser_get_file(GTK_FILE_CHOOSER(pending->dialog));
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
// The answer comes from the file NORVANE_TEST_SAVE_DIALOG names, read at
// each save so a test can change it between saves.
std::optional<SaveChoice> test_choice(const std::string& suggested) {
  const char* seam = std::getenv("NORVANE_TEST_SAVE_DIALOG");
  if (!seam) return std::nullopt;
  if (const char* log = std::getenv("NORVANE_TEST_SAVE_LOG")) std::ofstream(log, std::ios::app) << suggested << "\n";
  std::string answer;
  std::getline(std::ifstream(seam), answer);
  if (answer.empty() || answer == "cancel") return SaveChoice::cancelled();
  return SaveChoice::path(answer);
}
#endif

}  // namespace

SaveChooser gtk_save_chooser(shell::App& app) {
  return [&app](const std::string& suggested) -> SaveChoice {
#ifdef NORVANE_AUTOMATION
    if (auto choice = test_choice(suggested)) return *choice;
#endif
    auto* pending = new PendingDialog;
    auto answer = pending->promise.get_future();
    shell::App::post_main([&app, pending, suggested] {
      GtkWindow* parent = app.main_gtk_window() ? GTK_WINDOW(app.main_gtk_window()) : nullptr;
      pending->dialog = gtk_file_chooser_native_new(nullptr, parent, GTK_FILE_CHOOSER_ACTION_SAVE, nullptr, nullptr);
      GtkFileChooser* chooser = GTK_FILE_CHOOSER(pending->dialog);
      gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
      gtk_file_chooser_set_current_name(chooser, suggested.c_str());
      gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(pending->dialog), TRUE);
      g_signal_connect(pending->dialog, "response", G_CALLBACK(on_response), pending);
      gtk_native_dialog_show(GTK_NATIVE_DIALOG(pending->dialog));
    });
    return answer.get();
  };
}

}  // namespace norvane
