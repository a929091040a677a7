/*
 * Start-up runs in one fixed order inside run: the credential store is queued on its own thread,
 * then come the command line, GTK, the application context, the shell and the single-instance
 * claim. What remains is registered on the App before its event loop starts: shared state, the
 * "qvsql" scheme and the set-up callback. That callback, setup, finds the data folder, starts the
 * storage endpoint and only then creates the main window. Failures that leave nothing to run end
 * the process through die, while setup reports its own as text.
 */
#include "lib.h"

#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <thread>

#include "mirror/endpoint.h"
#include "shell/app.h"
#include "shell/start_trace.h"
#include "shell/single_instance.h"
#include "shell/window_state.h"
#include "close.h"
#include "file_drop.h"
#include "folder_pick.h"
#include "oauth.h"
#include "smoke.h"
#include "token_store.h"
#include "updates.h"
#include "window_events.h"
#include <gtk/gtk.h>

namespace norvane {

namespace {

// Leaves through _Exit, which runs no static destructors or atexit handlers: other threads, such
// as the keyring's, may still be working at this point.
[[noreturn]] void die(const std::string& message) {
  std::fprintf(stderr, "%s\n", message.c_str());
  std::fflush(stderr);
  std::_Exit(1);
}

// Builds the context on its own thread with an 8 MiB stack and waits for it.
AppContext build_context_on_thread(AssetSet assets) {
  // Both threads share this Job, which lives on the caller's stack. That holds only because the
  // caller joins the thread before it reads the result or returns.
  struct Job {
    AssetSet assets;
    AppContext result;
    std::string error;
  } job{std::move(assets), {}, {}};
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, 8u << 20);
  pthread_t thread;
  int rc = pthread_create(
      &thread, &attr,
      [](void* p) -> void* {
        auto* j = static_cast<Job*>(p);
        // An exception that left a thread's start routine would end the process without a message,
        // so its text is carried back and reported after the join.
        try {
          j->result = build_context(std::move(j->assets));
        } catch (const std::exception& e) {
          j->error = e.what();
        }
        return nullptr;
      },
      &job);
  pthread_attr_destroy(&attr);
  // Must come before the join: when creation fails, `thread` holds no thread to wait for.
  if (rc != 0) die("unable to create thread with 8MiB stack");
  pthread_join(thread, nullptr);
  if (!job.error.empty()) die("error while building the application context: " + job.error);
  return std::move(job.result);
}

// The catch covers starting the thread only; an exception thrown by `fn` itself would end the
// process.
void spawn_detached(std::function<void()> fn) {
  try {
    std::thread(std::move(fn)).detach();
  } catch (...) {
    die("failed to spawn thread");
  }
}

// Returns the error text, or an empty string once the window exists.
std::string setup(shell::App& app, const LaunchOptions& options) {
  auto dir = shell::data_dir(std::string(AppContext::kIdentifier));
  if (dir.empty()) return "the data folder could not be found: neither XDG_DATA_HOME nor HOME is set";

  shell::start_mark("setup");
  // The endpoint is registered before the window is created, so the page's first "qvsql" request
  // can already find it.
  app.state().manage(mirror::start_endpoint(dir));

  if (!options.smoke_report.empty()) smoke::start_smoke_runner(options.smoke_report, dir);

  shell::WindowAttributes attrs;
  attrs.label = std::string(AppContext::kMainWindow);
  attrs.url = std::string(AppContext::kOrigin) + "/index.html";
  attrs.title = std::string(AppContext::kProductName);
  std::string err = app.create_window(attrs);
  if (!err.empty()) return err;
  shell::start_mark("window created");
  attach_main_window(app);

  // Shows the main window five seconds after set-up, whatever the page has done by then. The wait
  // has its own thread so that the event loop is not held up, and post_main brings the window call
  // back to the loop.
  spawn_detached([] {
    std::this_thread::sleep_for(std::chrono::seconds(5));
    shell::App::post_main([] {
      if (auto* app = current_app()) app->show(std::string(AppContext::kMainWindow));
    });
  });
  return {};
}

}  // namespace

namespace {
// Null until run fills it, so callers of current_app have to check.
shell::App*& current_app_slot() {
  static shell::App* app = nullptr;
  return app;
}

}  // namespace

shell::App* current_app() { return current_app_slot(); }

LaunchOptions parse_launch_options(int argc, char** argv) {
  LaunchOptions o;
  for (int i = 0; i < argc; ++i) o.argv.emplace_back(argv[i]);
  // An empty path means "no self-test" throughout start-up.
  o.smoke_report = smoke::smoke_report_path(o.argv).value_or("");
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
#ifdef NORVANE_AUTOMATION
    if (a == "--automation") o.automation = true;
#endif
  }
  return o;
}

void focus_main_window(shell::App& app) {
  const std::string label(AppContext::kMainWindow);
  if (!app.has_window(label)) return;
  app.unminimize(label);
  app.show(label);
  app.focus(label);
}

void run(int argc, char** argv, AssetSet assets) {
  // 1. The credential store. Connecting (the session bus, the Secret
  // Service's session) takes 20-100 ms, so it runs first on the keyring's own
  // thread, beside the start; every later keyring call queues behind it there.
  run_keyring_task([] {
    // A failure here is logged and the start goes on.
    if (auto err = install_credential_store(); !err.empty())
      std::fprintf(stderr, "credential store unavailable: %s\n", err.c_str());
  });

  // 2. The command line.
  LaunchOptions options = parse_launch_options(argc, argv);
  if (!options.smoke_report.empty()) smoke::init_op_log();

  // Comes after the command line has been copied, because GTK may remove arguments it recognises
  // from argv.
  if (!gtk_init_check(&argc, &argv)) die("error while building the Norvane app: no display to open the window on");

  shell::start_mark("gtk_init");
  // 8. The application context, on its own thread.
  AppContext context = build_context_on_thread(std::move(assets));

  // 3-7, 9. The shell, its plugins, state, schemes and handlers.
  auto* app = new shell::App(std::move(context), options.automation);
  // The App is never deleted, so the raw pointers captured by the callbacks below stay valid until
  // the process ends.
  current_app_slot() = app;

  // The self-test never runs beside another instance: two processes would share one database.
  const bool self_test = !options.smoke_report.empty();
  switch (shell::claim_single_instance(
      std::string(AppContext::kIdentifier), options.argv,
      [app](const std::vector<std::string>&, const std::string&) { focus_main_window(*app); }, !self_test)) {
    // A second instance stops here: an ordinary one exits with 0, a self-test with the result of
    // writing its report. Unguarded carries on just like Primary.
    case shell::InstanceRole::Secondary:
      if (self_test)
        std::exit(smoke::write_smoke_report(
            options.smoke_report,
            smoke::beside_instance_report(shell::single_instance_name(std::string(AppContext::kIdentifier)))));
      std::exit(0);
    case shell::InstanceRole::Primary:
    case shell::InstanceRole::Unguarded:
      break;
  }

  shell::start_mark("single-instance");
  app->state().manage(std::make_shared<CloseState>());
  app->state().manage(std::make_shared<Pending>());
  install_updater(*app);
  app->state().manage(std::make_shared<OAuthState>());
  app->state().manage(std::make_shared<DropState>());
  app->state().manage(std::make_shared<FolderPickState>());
  // The endpoint is added later, by setup, so it is looked up on each request instead of being
  // captured here.
  app->register_scheme("qvsql", [app](shell::SchemeRequest req, shell::SchemeResponder respond) {
    mirror::handle_request(app->state().try_get<mirror::Endpoint>(), std::move(req), std::move(respond));
  });
  install_native_services(*app);
  app->set_setup([options](shell::App& a) { return setup(a, options); });

  // 10. The event loop; the process ends from inside it.
  app->run();
}

}  // namespace norvane
