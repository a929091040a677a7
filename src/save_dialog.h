// The system's save dialog, shown on the main thread for a caller that waits
// on another thread.
#pragma once

#include "files.h"

namespace norvane {

namespace shell {
class App;
}

// A chooser that shows the save dialog over the main window with the
// suggested name and the toolkit's own overwrite confirmation. Test builds
// answer from NORVANE_TEST_SAVE_DIALOG instead when it is set: "cancel", or
// the path to choose; each suggested name is then appended as a line to the
// file named by NORVANE_TEST_SAVE_LOG, if set.
SaveChooser gtk_save_chooser(shell::App& app);

}  // namespace norvane
