// The system's save and folder dialogs, shown on the main thread for a
// caller that waits on another thread.
#pragma once

#include "files.h"

namespace norvane {

namespace shell {
class App;
}

// A chooser that shows the save dialog over the main window with the
// suggested name and the toolkit's own overwrite confirmation. Test builds
// answer from the file NORVANE_TEST_SAVE_DIALOG names instead, when it is
// set: its first line is the path to choose, or "cancel"; each suggested
// name is then appended as a line to the file NORVANE_TEST_SAVE_LOG names.
SaveChooser gtk_save_chooser(shell::App& app);

// A chooser that shows the folder dialog over the main window. Test builds
// answer from the file NORVANE_TEST_FOLDER_DIALOG names instead, when it is
// set: its first line is the folder to choose, or "cancel".
FolderChooser gtk_folder_chooser(shell::App& app);

}  // namespace norvane
