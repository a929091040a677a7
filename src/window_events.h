// Wires the native services into the GTK shell: the Desktop handle, the
// main window's events and the close handshake, exit requests and
// termination signals, the navigation policy, and files dropped on the
// window from outside.
#pragma once

namespace norvane {

namespace shell {
class App;
}

// Called once by start-up, before the event loop runs.
void install_native_services(shell::App& app);

// Called once the main window exists: takes over drags of files that come
// from outside the program. Drags that start in the page stay the web
// engine's.
void attach_main_window(shell::App& app);

}  // namespace norvane
