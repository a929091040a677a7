// Start-up: puts the shell together in a fixed order and runs it.
#pragma once

#include <string>
#include <vector>

#include "app_context.h"

namespace norvane {

namespace shell {
class App;
}

// What the command line asked for.
struct LaunchOptions {
  std::vector<std::string> argv;
  std::string smoke_report;  // "--smoke <path>"; empty when not asked
  bool automation = false;   // "--automation" (test builds only)
};

LaunchOptions parse_launch_options(int argc, char** argv);

// Never returns: the event loop ends the process.
[[noreturn]] void run(int argc, char** argv, AssetSet assets);

// The running application (set once by run).
shell::App* current_app();

// Brings the window "main" forward: unminimize, show, focus. Nothing happens
// when the window does not exist.
void focus_main_window(shell::App& app);

}  // namespace norvane
