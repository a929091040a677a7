/*
 * Runs the native commands and window-event functions without a window, and checks what they emit,
 * open, save or ask of the desktop. Rig plays the host: it registers the shared state that
 * handlers look up by type, and its Desktop callbacks write each request into a list. A command
 * goes in through call, which runs the queued tasks on the test's own thread until a reply is
 * there. Timers are only stored, so a test fires them itself and no real time passes. The keyring
 * test skips Rig and calls the token functions directly.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>

#include "desktop.h"
#include "file_drop.h"
#include "oauth.h"
#include "shell/app.h"
#include "token_store.h"

using namespace norvane;
namespace fs = std::filesystem;

namespace {

// A shell without GTK: managed state, a recording Desktop, tasks run on demand.
struct Rig : CommandHost {
  shell::StateRegistry registry;
  std::deque<std::function<void()>> tasks;
  std::vector<std::pair<std::string, json>> emitted;
  std::vector<int> exits;
  std::vector<std::chrono::milliseconds> delays;
  std::vector<std::function<void()>> timers;
  std::vector<std::string> opened, offered;
  // What the save dialog answers; tests replace it before a call, and it stays in force until
  // changed again.
  SaveChoice choice = SaveChoice::cancelled();
  std::shared_ptr<Desktop> desktop = std::make_shared<Desktop>();

  // The callbacks capture this, so a Rig must stay where it was built and the Desktop must not be
  // used after it is gone. emit returns true, meaning the page was told, so a close waits for
  // close_ready instead of exiting at once.
  Rig() {
    desktop->emit = [this](const std::string& e, const json& p) { return emitted.emplace_back(e, p), true; };
    desktop->request_exit = [this](int code) { exits.push_back(code); };
    desktop->run_later = [this](std::chrono::milliseconds d, std::function<void()> fn) {
      delays.push_back(d);
      timers.push_back(std::move(fn));
    };
    desktop->open_uri = [this](const std::string& uri) { return opened.push_back(uri), std::string(); };
    desktop->choose_save_path = [this](const std::string& name) { return offered.push_back(name), choice; };
    registry.manage(desktop);
    registry.manage(std::make_shared<CloseState>());
    registry.manage(std::make_shared<DropState>());
    registry.manage(std::make_shared<OAuthState>());
  }
  shell::StateRegistry& state() override { return registry; }
  Channel channel(std::uint64_t id) override { return Channel{id, [](const json&) { return true; }}; }
  void spawn(std::function<void()> task) override { tasks.push_back(std::move(task)); }

  // Sends either a raw body or JSON arguments, never both: when raw is given, args is dropped.
  CommandReply call(const std::string& name, json args = json::object(),
                    std::optional<std::vector<std::uint8_t>> raw = std::nullopt, shell::Headers headers = {}) {
    CommandRequest req;
    req.name = name;
    if (raw)
      req.raw = std::move(raw);
    else
      req.args = std::move(args);
    req.headers = std::move(headers);
    std::optional<CommandReply> reply;
    EXPECT_TRUE(invoke_handler(*this, std::move(req), [&](CommandReply r) { reply = std::move(r); }));
    // A handler may reply at once or from a spawned task, so the queue is drained before the reply
    // is checked. The loop tests for empty each time round because a task may spawn another, and
    // each task is taken off the queue before it runs.
    while (!tasks.empty()) {
      auto t = std::move(tasks.front());
      tasks.pop_front();
      t();
    }
    // EXPECT rather than ASSERT, since an ASSERT can't be used in a function that returns a value.
    // The fallback reply lets the test go on and fail on its own checks.
    EXPECT_TRUE(reply.has_value()) << name;
    return reply.value_or(CommandReply::fail("no reply"));
  }
  std::vector<std::string> event_names() const {
    std::vector<std::string> out;
    for (const auto& [e, p] : emitted) out.push_back(e);
    return out;
  }
};

}  // namespace

TEST(NativeServices, CloseHandshakeThroughWindowEventsAndCommand) {
  Rig rig;
  EXPECT_EQ(rig.call("close_ready").value, nullptr);  // nothing pending: nothing happens
  EXPECT_TRUE(rig.exits.empty());

  EXPECT_FALSE(on_exit_requested(rig.registry, shell::App::kRestartCode));  // a restart is never held back
  EXPECT_TRUE(rig.emitted.empty());

  EXPECT_TRUE(on_main_window_event(rig.registry, MainWindowEvent::CloseRequested, false));
  EXPECT_TRUE(on_exit_requested(rig.registry, 0));  // held too, without a second event
  EXPECT_EQ(rig.event_names(), (std::vector<std::string>{"qv://close-requested"}));
  EXPECT_EQ(rig.emitted[0].second, nullptr);
  // A single delay shows that the second request joined the pending handshake instead of starting
  // another timer.
  EXPECT_EQ(rig.delays, (std::vector<std::chrono::milliseconds>{std::chrono::milliseconds(5000)}));

  rig.call("close_ready");
  EXPECT_EQ(rig.exits, (std::vector<int>{0}));
  EXPECT_FALSE(on_exit_requested(rig.registry, 0));  // the exit it asked for goes through
  rig.timers.at(0)();                                 // the fallback then does nothing
  EXPECT_EQ(rig.exits.size(), 1u);
}

TEST(NativeServices, PauseOnMinimizeAndSignInEndsWithTheWindow) {
  Rig rig;
  on_main_window_event(rig.registry, MainWindowEvent::Resized, false);
  // The flag says whether the window is minimized, whichever event carries it. The reports are
  // false, true, true, false, and only the change from false to true emits a pause.
  on_main_window_event(rig.registry, MainWindowEvent::Minimized, true);
  on_main_window_event(rig.registry, MainWindowEvent::Resized, true);
  on_main_window_event(rig.registry, MainWindowEvent::Resized, false);
  EXPECT_EQ(rig.event_names(), (std::vector<std::string>{"qv://pause"}));

  auto oauth = rig.registry.try_get<OAuthState>();
  // Acts as a sign-in under way. Closing the window has to raise this same flag, since a running
  // sign-in would hold a shared pointer to it.
  oauth->cancel = std::make_shared<std::atomic<bool>>(false);
  on_main_window_event(rig.registry, MainWindowEvent::Destroyed, false);
  EXPECT_TRUE(oauth->cancel->load());
}

TEST(NativeServices, DroppedFilesAreAnnouncedAndReadById) {
  Rig rig;
  // The process id keeps test runs at the same time out of each other's folders.
  auto dir = fs::temp_directory_path() / ("nv-drop-cmd-" + std::to_string(::getpid()));
  fs::create_directories(dir / "folder");
  std::ofstream(dir / "a.txt") << "alpha";
  std::ofstream(dir / "b.png") << "beta!";

  on_files_dropped(rig.registry, 10, 20.5, {(dir / "a.txt").string(), (dir / "folder").string(), (dir / "b.png").string()});
  ASSERT_EQ(rig.event_names(), (std::vector<std::string>{"norvane://file-drop"}));
  // An id is the drop's number and the file's place among the accepted files. The folder is
  // skipped without using up a place, so b.png is 1-1 although it came third. The comparison is on
  // text, so key order counts, and the integer 10 has to come out as the double 10.0.
  EXPECT_EQ(rig.emitted[0].second.dump(),
            R"({"x":10.0,"y":20.5,"files":[{"id":"1-0","name":"a.txt","size":5},{"id":"1-1","name":"b.png","size":5}]})");

  auto read = rig.call("dropped_file_read", {{"id", "1-1"}});
  ASSERT_EQ(read.kind, CommandReply::Kind::Bytes);
  EXPECT_EQ(std::string(read.bytes.begin(), read.bytes.end()), "beta!");
  EXPECT_EQ(rig.call("dropped_file_read", {{"id", "1-1"}}).kind, CommandReply::Kind::Bytes);  // again
  // This would be the id of b.png if the folder had been counted.
  EXPECT_EQ(rig.call("dropped_file_read", {{"id", "1-2"}}).error, "Not a dropped file");
  fs::remove(dir / "a.txt");
  // A known id whose file has vanished gets its own message, apart from that for an unknown id.
  EXPECT_EQ(rig.call("dropped_file_read", {{"id", "1-0"}}).error, "The file is gone");

  on_files_dropped(rig.registry, 0, 0, {(dir / "folder").string()});  // only a folder: no event
  EXPECT_EQ(rig.emitted.size(), 1u);
  // b.png is still on disk, but the later drop replaced the list even though it held no usable
  // file and emitted nothing.
  EXPECT_EQ(rig.call("dropped_file_read", {{"id", "1-1"}}).error, "Not a dropped file");
  fs::remove_all(dir);
}

TEST(NativeServices, SaveFileCommand) {
  Rig rig;
  auto target = fs::temp_directory_path() / ("nv-save-cmd-" + std::to_string(::getpid()) + ".txt");
  shell::Headers headers;
  // Decodes to ../../notes, a newline, a space and déjà.md. The offered name has to lose the
  // folders and the newline, leaving "notes déjà.md".
  headers.set("x-file-name", "..%2F..%2Fnotes%0A%20d%C3%A9j%C3%A0.md");
  std::vector<std::uint8_t> body{'h', 'i'};

  // Cancelling is an ordinary answer of false, not an error. The dialog was still shown, which is
  // why the name is offered twice below.
  EXPECT_EQ(rig.call("save_file", {}, body, headers).value, false);  // cancelled
  rig.choice = SaveChoice::path(target.string());
  EXPECT_EQ(rig.call("save_file", {}, body, headers).value, true);
  EXPECT_EQ(rig.offered, (std::vector<std::string>{"notes d\xC3\xA9j\xC3\xA0.md", "notes d\xC3\xA9j\xC3\xA0.md"}));
  EXPECT_EQ(fs::file_size(target), 2u);
  fs::remove(target);

  rig.call("save_file", {}, body, {});  // no header
  EXPECT_EQ(rig.offered.back(), "Norvane export");
  // The parent folder doesn't exist, so the write fails and the system's own text is passed on.
  rig.choice = SaveChoice::path((fs::temp_directory_path() / "no-such-folder-nv" / "x").string());
  EXPECT_EQ(rig.call("save_file", {}, body, {}).error, "No such file or directory");
}

TEST(NativeServices, OpenExternalCommand) {
  Rig rig;
  EXPECT_EQ(rig.call("open_external", {{"url", "http://example.com"}}).error,
            "Links that start with http: are not opened");
  EXPECT_EQ(rig.call("open_external", {{"url", "nope"}}).error, "Not a valid link");
  EXPECT_EQ(rig.call("open_external", {{"url", "https://example.com/x"}}).value, nullptr);
  // Only the https link got as far as the desktop; the two refused ones were stopped before
  // open_uri.
  EXPECT_EQ(rig.opened, (std::vector<std::string>{"https://example.com/x"}));
}

TEST(NativeServices, CompositingCommandTakesOnOrOff) {
  Rig rig;
  std::vector<bool> asked;
  rig.desktop->set_composited_layers = [&](bool on) { asked.push_back(on); };
  EXPECT_EQ(rig.call("compositing", {{"layers", "on"}}).kind, CommandReply::Kind::Json);
  EXPECT_EQ(rig.call("compositing", {{"layers", "off"}}).kind, CommandReply::Kind::Json);
  // Matching is exact and case-sensitive. The final check on asked shows that none of these, nor
  // the missing argument, reached the desktop.
  for (const char* bad : {"yes", "", "ON"}) EXPECT_EQ(rig.call("compositing", {{"layers", bad}}).kind, CommandReply::Kind::Error) << bad;
  EXPECT_EQ(rig.call("compositing").kind, CommandReply::Kind::Error);
  EXPECT_EQ(asked, (std::vector<bool>{true, false}));
}

TEST(NativeServices, TokenCommandsWithoutAKeyring) {
  // A bus address that leads nowhere: no Secret Service can be reached.
  ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/norvane-test-bus", 1);
  auto read = token_get();
  ASSERT_EQ(read.index(), 1u);
  // With no detail the text ends in its closing bracket, so dropping that last character leaves
  // the fixed part. A real failure puts its detail before the bracket, which makes the text longer
  // than the prefix.
  const std::string prefix = keyring_unavailable_text("");
  const std::string& text = std::get<1>(read);
  EXPECT_EQ(text.substr(0, prefix.size() - 1), prefix.substr(0, prefix.size() - 1));
  EXPECT_GT(text.size(), prefix.size());
  EXPECT_EQ(text.back(), ')');
  // Setting and clearing return the error text itself, while the getters return a variant with the
  // error at index 1. Sixty characters stay within the fixed part and so leave the detail out.
  EXPECT_EQ(token_set("x").substr(0, 60), prefix.substr(0, 60));
  EXPECT_EQ(token_clear().substr(0, 60), prefix.substr(0, 60));
  ASSERT_EQ(ai_key_get().index(), 1u);
  EXPECT_EQ(std::get<1>(ai_key_get()).substr(0, 60), prefix.substr(0, 60));
  EXPECT_EQ(ai_key_set("sk-x").substr(0, 60), prefix.substr(0, 60));
  EXPECT_EQ(ai_key_clear().substr(0, 60), prefix.substr(0, 60));
}
