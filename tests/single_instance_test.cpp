// The single-instance name on a private session bus: the self-test refuses to
// run beside a primary instance, and a primary gives its name up before a
// restart so the program started next can claim it.
#include <gtest/gtest.h>

#include <gio/gio.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "shell/single_instance.h"
#include "smoke.h"

using namespace norvane;
namespace fs = std::filesystem;

namespace {

const std::string kId = "app.norvane.test-instance";

// A dbus-daemon of our own, ended by its pid.
struct PrivateBus {
  GPid pid = 0;
  std::string address;
  PrivateBus() {
    // --nofork keeps the daemon under the pid we spawned, and --print-address=1 makes it write its
    // address to stdout, which arrives through the pipe.
    const gchar* argv[] = {"dbus-daemon", "--session", "--nofork", "--print-address=1", nullptr};
    gint out = -1;
    GError* error = nullptr;
    // DO_NOT_REAP_CHILD leaves the child to the destructor's waitpid; without it GLib would not
    // hand us a pid we could wait for.
    if (!g_spawn_async_with_pipes(nullptr, const_cast<gchar**>(argv), nullptr,
                                  static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD), nullptr,
                                  nullptr, &pid, nullptr, &out, nullptr, &error)) {
      // A failed start leaves address empty, which the tests assert on before they go further.
      g_clear_error(&error);
      return;
    }
    // Reading up to the newline also waits until the daemon has printed its address. That address
    // then replaces the session bus in the environment, so it must be set before the code under
    // test connects.
    char c;
    while (::read(out, &c, 1) == 1 && c != '\n') address += c;
    ::close(out);
    ::setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
  }
  ~PrivateBus() {
    // A pid of 0 would make kill signal our whole process group, so a daemon that never started is
    // skipped.
    if (pid > 0) {
      ::kill(pid, SIGTERM);
      ::waitpid(pid, nullptr, 0);
    }
  }
  // Another process's connection, as another instance of the program has.
  GDBusConnection* other() const {
    // Opens a new connection rather than GLib's shared one, so the bus sees a separate client. The
    // result is null on failure, and the caller must unref it.
    return g_dbus_connection_new_for_address_sync(
        address.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
  }
};

// Asks the bus daemon for the name and returns its reply code: 1 means the caller now owns it, 3
// that another connection holds it. 0 is no D-Bus reply and marks a failed call. Flag 4 is
// DO_NOT_QUEUE, so a taken name is refused at once instead of putting the caller in line for it.
guint32 request_name(GDBusConnection* bus, const std::string& name) {
  GVariant* reply = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                "org.freedesktop.DBus", "RequestName",
                                                g_variant_new("(su)", name.c_str(), 4u), G_VARIANT_TYPE("(u)"),
                                                G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
  if (!reply) return 0;
  guint32 result = 0;
  g_variant_get(reply, "(u)", &result);
  g_variant_unref(reply);
  return result;
}

}  // namespace

TEST(SingleInstance, TheSelfTestRefusesToRunBesideARunningInstance) {
  PrivateBus bus;
  ASSERT_FALSE(bus.address.empty()) << "dbus-daemon did not start";
  GDBusConnection* running = bus.other();
  ASSERT_TRUE(running);
  const std::string name = shell::single_instance_name(kId);
  // The other connection must own the name first; otherwise the claim below could succeed as
  // primary.
  ASSERT_EQ(request_name(running, name), 1u);

  bool called = false;
  EXPECT_EQ(shell::claim_single_instance(kId, {"norvane", "--smoke", "r.json"},
                                         [&](const std::vector<std::string>&, const std::string&) { called = true; },
                                         false),
            shell::InstanceRole::Secondary);

  auto dir = fs::temp_directory_path() / ("nv-instance-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  auto report = dir / "report.json";
  // The 1 is the failure result, though the report itself is written: its ok is false and its
  // error contains the name.
  EXPECT_EQ(smoke::write_smoke_report(report, smoke::beside_instance_report(name)), 1);
  std::ifstream in(report);
  auto j = nlohmann::json::parse(in);
  EXPECT_EQ(j["ok"], false);
  EXPECT_NE(j["error"].get<std::string>().find(name), std::string::npos) << j.dump();
  fs::remove_all(dir);
  // The callback was passed by the instance that lost the claim, so nothing may have called it.
  EXPECT_FALSE(called);
  g_object_unref(running);
}

TEST(SingleInstance, APrimaryReleasesItsNameForTheProgramStartedNext) {
  PrivateBus bus;
  ASSERT_FALSE(bus.address.empty()) << "dbus-daemon did not start";
  EXPECT_FALSE(shell::release_single_instance()) << "nothing claimed yet";
  ASSERT_EQ(shell::claim_single_instance(kId, {"norvane"}, [](const std::vector<std::string>&, const std::string&) {}),
            shell::InstanceRole::Primary);

  // Opened while the primary still holds the name, so the same connection sees it taken first and
  // free afterwards.
  GDBusConnection* next = bus.other();
  ASSERT_TRUE(next);
  const std::string name = shell::single_instance_name(kId);
  EXPECT_EQ(request_name(next, name), 3u) << "held by the primary (DBUS_REQUEST_NAME_REPLY_EXISTS)";
  EXPECT_TRUE(shell::release_single_instance());
  // The reply was awaited: the next program finds the name free at once.
  EXPECT_EQ(request_name(next, name), 1u);
  g_object_unref(next);
}
