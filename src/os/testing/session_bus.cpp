/*
 * Gives tests a private D-Bus session and a StatusNotifierWatcher served by the test itself.
 * SessionBus::start spawns dbus-daemon and reads the bus address from the child's stdout.
 * StatusWatcher::start connects to that address on a private GLib main context, exports the
 * watcher object and waits until it owns the watcher name. The connection's callbacks are
 * dispatched on that context, so the watcher records registrations and answers property reads only
 * while pump_until iterates it. property and activate call an item directly and block until it
 * replies or 5 seconds pass.
 */
#include "os/testing/session_bus.h"

#include <gio/gio.h>
#include <poll.h>
#include <unistd.h>

#include <thread>

namespace vorn::os::testing {

namespace {
using std::chrono::milliseconds;
using SteadyClock = std::chrono::steady_clock;

// Introspection data for the exported object: one registration method and two read-only
// properties, which the vtable below answers.
constexpr const char* kWatcherXml = R"(<node>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    <property name="ProtocolVersion" type="i" access="read"/>
  </interface>
</node>)";
}  // namespace

Result<std::unique_ptr<SessionBus>> SessionBus::start() {
  // --print-address=1 writes the bus address, followed by a newline, to the piped stdout.
  auto daemon = spawn({"dbus-daemon", "--session", "--nofork", "--nopidfile", "--print-address=1"},
                      {.stdin_mode = Stdio::null, .stdout_mode = Stdio::pipe});
  if (!daemon) return std::unexpected(daemon.error());
  std::string line;
  const auto deadline = SteadyClock::now() + milliseconds{10000};
  // Reads a byte at a time so nothing past the newline is consumed, and each poll waits only for
  // what is left of the 10-second deadline; a failed read means the daemon ended before writing.
  while (!line.ends_with('\n')) {
    pollfd p{.fd = daemon->stdout_pipe().get(), .events = POLLIN};
    const auto left =
        std::chrono::duration_cast<milliseconds>(deadline - SteadyClock::now()).count();
    if (left <= 0 || ::poll(&p, 1, static_cast<int>(left)) <= 0) {
      return fail(ErrorKind::timeout, 0, "dbus-daemon gave no address");
    }
    char c = 0;
    if (::read(p.fd, &c, 1) != 1) return fail(ErrorKind::process, 0, "dbus-daemon ended");
    line.push_back(c);
  }
  // Drops the trailing newline, leaving only the address.
  line.pop_back();
  return std::unique_ptr<SessionBus>(new SessionBus(std::move(*daemon), line));
}

// The GLib objects of one watcher: its context, its connection, the ids of the exported object and
// the owned name, and whether the name was granted.
struct StatusWatcher::State {
  GMainContext* context = nullptr;
  GDBusConnection* connection = nullptr;
  guint object = 0;
  guint name = 0;
  bool owned = false;
};

Result<std::unique_ptr<StatusWatcher>> StatusWatcher::start(const std::string& address) {
  std::unique_ptr<StatusWatcher> w(new StatusWatcher());
  w->state_ = std::make_unique<State>();
  State& s = *w->state_;
  s.context = g_main_context_new();
  // This context is the thread default while the connection is made, the object exported and the
  // name requested, so their callbacks are later dispatched here rather than on the global
  // context.
  g_main_context_push_thread_default(s.context);
  GError* error = nullptr;
  s.connection = g_dbus_connection_new_for_address_sync(
      address.c_str(),
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, &error);
  if (s.connection == nullptr) {
    std::string message = error->message;
    g_error_free(error);
    // The pushed default is popped on this early exit as well.
    g_main_context_pop_thread_default(s.context);
    return fail(ErrorKind::io, 0, "connect to the bus: " + message);
  }
  GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kWatcherXml, nullptr);
  static const GDBusInterfaceVTable vtable = {
      [](GDBusConnection*, const char* sender, const char*, const char*, const char*,
         GVariant* parameters, GDBusMethodInvocation* invocation, gpointer self) {
        const char* service = nullptr;
        // "&s" borrows the string from parameters instead of copying it.
        g_variant_get(parameters, "(&s)", &service);
        // A path-only registration names the sender's connection.
        std::string name = service[0] == '/' ? sender : service;
        // registered_ grows only here, on the thread that pumps the context.
        static_cast<StatusWatcher*>(self)->registered_.push_back(name);
        g_dbus_method_invocation_return_value(invocation, nullptr);
      },
      [](GDBusConnection*, const char*, const char*, const char*, const char* property, GError**,
         gpointer) -> GVariant* {
        // The protocol version is 0; the other property, IsStatusNotifierHostRegistered, answers
        // true, so items see a host present.
        if (std::string_view(property) == "ProtocolVersion") return g_variant_new_int32(0);
        return g_variant_new_boolean(TRUE);
      },
      nullptr,
      {}};
  // The watcher itself is the user data, so the object has to be unregistered before the watcher
  // is freed, which the destructor does.
  s.object =
      g_dbus_connection_register_object(s.connection, "/StatusNotifierWatcher", node->interfaces[0],
                                        &vtable, w.get(), nullptr, nullptr);
  g_dbus_node_info_unref(node);
  // The acquired callback only sets owned; start waits for it below, and a refused or lost name
  // simply never sets it.
  s.name = g_bus_own_name_on_connection(
      s.connection, "org.kde.StatusNotifierWatcher", G_BUS_NAME_OWNER_FLAGS_NONE,
      [](GDBusConnection*, const char*, gpointer state) {
        static_cast<State*>(state)->owned = true;
      },
      nullptr, &s, nullptr);
  g_main_context_pop_thread_default(s.context);
  // pump_until iterates the context explicitly; if the name is not granted in time, start fails
  // and the half-built watcher is destroyed.
  if (!w->pump_until([&s] { return s.owned; })) {
    return fail(ErrorKind::timeout, 0, "the watcher name was not granted");
  }
  return w;
}

StatusWatcher::~StatusWatcher() {
  State& s = *state_;
  // The context is pushed again so that teardown callbacks run on the watcher's context.
  g_main_context_push_thread_default(s.context);
  g_bus_unown_name(s.name);
  g_dbus_connection_unregister_object(s.connection, s.object);
  g_dbus_connection_close_sync(s.connection, nullptr, nullptr);
  // Without blocking, drains whatever unowning, unregistering and closing queued before the
  // connection and context are released.
  while (g_main_context_iteration(s.context, FALSE)) {
  }
  g_object_unref(s.connection);
  g_main_context_pop_thread_default(s.context);
  g_main_context_unref(s.context);
}

bool StatusWatcher::pump_until(const std::function<bool()>& done, milliseconds timeout) {
  const auto deadline = SteadyClock::now() + timeout;
  while (!done()) {
    if (SteadyClock::now() >= deadline) return false;
    // One non-blocking iteration; when nothing was ready, the 2 ms sleep keeps the loop from
    // spinning. done is checked before the deadline, so a condition that already holds succeeds
    // even with a zero timeout.
    if (!g_main_context_iteration(state_->context, FALSE)) {
      std::this_thread::sleep_for(milliseconds{2});
    }
  }
  return true;
}

GVariant* StatusWatcher::property(const std::string& service, const char* name) {
  // Properties.Get with a 5000 ms timeout, expecting a reply of type (v); an error, a timeout or
  // any other reply type gives null.
  GVariant* reply = g_dbus_connection_call_sync(
      state_->connection, service.c_str(), "/StatusNotifierItem", "org.freedesktop.DBus.Properties",
      "Get", g_variant_new("(ss)", "org.kde.StatusNotifierItem", name), G_VARIANT_TYPE("(v)"),
      G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
  if (reply == nullptr) return nullptr;
  GVariant* value = nullptr;
  // Unboxes the variant: value is a new reference the caller must unref, while reply is released
  // here.
  g_variant_get(reply, "(v)", &value);
  g_variant_unref(reply);
  return value;
}

bool StatusWatcher::activate(const std::string& service) {
  // No reply type is given, so any answer counts as success.
  GVariant* reply = g_dbus_connection_call_sync(state_->connection, service.c_str(),
                                                "/StatusNotifierItem", "org.kde.StatusNotifierItem",
                                                "Activate", g_variant_new("(ii)", 0, 0), nullptr,
                                                G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
  if (reply == nullptr) return false;
  g_variant_unref(reply);
  return true;
}

}  // namespace vorn::os::testing
