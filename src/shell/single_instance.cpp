/*
 * Uses ownership of a session bus name to decide which process is the running instance.
 * claim_single_instance asks the bus for the name; the winner registers an object whose method
 * receives the arguments of later processes, and a loser may call that method and then leaves.
 * Incoming calls pass through on_method, which posts the callback to the main thread. The claimed
 * record remembers the connection and name so that release_single_instance can give the name back.
 */
#include "shell/single_instance.h"

#include <gio/gio.h>
#include <unistd.h>

#include <memory>

#include "shell/app.h"

namespace norvane::shell {

namespace {

constexpr const char* kInterface = "org.SingleInstance.DBus";
// The argument types here, "as" then "s", must agree with the "(ass)" tuple that on_method unpacks
// and the secondary instance sends.
constexpr const char* kIntrospection =
    "<node><interface name='org.SingleInstance.DBus'>"
    "<method name='ExecuteCallback'><arg type='as' name='argv' direction='in'/>"
    "<arg type='s' name='cwd' direction='in'/></method>"
    "</interface></node>";

struct Service {
  SecondInstanceCallback callback;
  GDBusConnection* connection = nullptr;
};

// The name this process owns as the primary instance, and its connection.
struct Claimed {
  // Null while this process holds no claim; release_single_instance relies on that.
  GDBusConnection* bus = nullptr;
  std::string name;
};
Claimed& claimed() {
  static Claimed c;
  return c;
}

void on_method(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
               GVariant* params, GDBusMethodInvocation* invocation, gpointer user_data) {
  auto* service = static_cast<Service*>(user_data);
  if (g_strcmp0(method, "ExecuteCallback") != 0) {
    g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.UnknownMethod",
                                               "unknown method");
    return;
  }
  std::vector<std::string> argv;
  std::string cwd;
  // g_variant_get needs a value of exactly the expected type; with any other, argv and cwd stay
  // empty.
  if (g_variant_is_of_type(params, G_VARIANT_TYPE("(ass)"))) {
    GVariantIter* iter = nullptr;
    const gchar* dir = nullptr;
    // The "&s" strings are borrowed from params, so they are copied into std::string before this
    // function returns. The iterator is owned here and must be freed.
    g_variant_get(params, "(as&s)", &iter, &dir);
    const gchar* arg = nullptr;
    while (g_variant_iter_loop(iter, "&s", &arg)) argv.emplace_back(arg);
    g_variant_iter_free(iter);
    cwd = dir ? dir : "";
  }
  // Replying before the callback runs keeps the calling process from waiting on main-thread work.
  g_dbus_method_invocation_return_value(invocation, nullptr);
  // The task runs later, so it captures copies of the callback and both arguments rather than
  // references to this frame.
  auto cb = service->callback;
  App::post_main([cb, argv, cwd] {
    if (cb) cb(argv, cwd);
  });
}

}  // namespace

std::string single_instance_name(const std::string& identifier) { return identifier + ".SingleInstance"; }

std::string single_instance_path(const std::string& identifier) {
  std::string path = "/" + identifier + "/SingleInstance";
  // D-Bus object paths allow no dots or hyphens in their elements, though bus names do. For
  // "org.example.my-app" the name is "org.example.my-app.SingleInstance" and the path
  // "/org/example/my_app/SingleInstance".
  for (auto& c : path) {
    if (c == '.') c = '/';
    else if (c == '-') c = '_';
  }
  return path;
}

InstanceRole claim_single_instance(const std::string& identifier, const std::vector<std::string>& argv,
                                   SecondInstanceCallback callback, bool hand_over) {
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (!bus) {
    g_clear_error(&error);
    return InstanceRole::Unguarded;
  }
  const std::string name = single_instance_name(identifier);
  const std::string path = single_instance_path(identifier);

  // DBUS_NAME_FLAG_DO_NOT_QUEUE: fail at once when the name is taken.
  GVariant* reply = g_dbus_connection_call_sync(
      bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
      g_variant_new("(su)", name.c_str(), 4u), G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr,
      &error);
  // A bus that refuses, or does not answer within 5000 ms, counts as no guard at all, so the
  // program can still start.
  if (!reply) {
    g_clear_error(&error);
    g_object_unref(bus);
    return InstanceRole::Unguarded;
  }
  guint32 result = 0;
  g_variant_get(reply, "(u)", &result);
  g_variant_unref(reply);

  if (result == 1 || result == 4) {  // primary owner, or already ours
    static GDBusInterfaceVTable vtable = {on_method, nullptr, nullptr, {nullptr}};
    GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
    auto* service = new Service{std::move(callback), bus};  // lives for the process
    g_dbus_connection_register_object(bus, path.c_str(), info->interfaces[0], &vtable, service, nullptr,
                                      &error);
    g_dbus_node_info_unref(info);
    g_clear_error(&error);
    // The reference to bus is kept from here on, since both the service and this record use it;
    // the other outcomes drop theirs.
    claimed() = Claimed{bus, name};
    return InstanceRole::Primary;
  }
  if (!hand_over) {
    g_object_unref(bus);
    return InstanceRole::Secondary;
  }

  // Someone else has the name: hand them our arguments and step aside.
  GVariantBuilder b;
  g_variant_builder_init(&b, G_VARIANT_TYPE("as"));
  for (const auto& a : argv) g_variant_builder_add(&b, "s", a.c_str());
  char* cwd = g_get_current_dir();
  // The "as" in the format consumes the builder, so it needs no clearing. The outcome of this call
  // does not alter the role: the name belongs to another process either way.
  GVariant* r = g_dbus_connection_call_sync(bus, name.c_str(), path.c_str(), kInterface, "ExecuteCallback",
                                            g_variant_new("(ass)", &b, cwd), nullptr, G_DBUS_CALL_FLAGS_NONE,
                                            5000, nullptr, &error);
  g_free(cwd);
  if (r) g_variant_unref(r);
  g_clear_error(&error);
  g_object_unref(bus);
  return InstanceRole::Secondary;
}

bool release_single_instance() {
  auto& c = claimed();
  if (!c.bus) return false;
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_sync(c.bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                "org.freedesktop.DBus", "ReleaseName", g_variant_new("(s)", c.name.c_str()),
                                                G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
  g_clear_error(&error);
  // Without a reply the claim record is left intact, so a later call can ask again.
  if (!reply) return false;
  guint32 result = 0;
  g_variant_get(reply, "(u)", &result);
  g_variant_unref(reply);
  // Any reply ends the claim, so a second call returns false without asking the bus.
  c.name.clear();
  c.bus = nullptr;  // the connection stays open for the rest of the process
  return result == 1;  // DBUS_RELEASE_NAME_REPLY_RELEASED
}

}  // namespace norvane::shell
