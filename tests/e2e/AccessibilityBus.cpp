// A screen reader's view of the tool: a private session bus with the accessibility bus beside it,
// read over AT-SPI with GDBus.
#include "AccessibilityBus.h"

#include <gio/gio.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <thread>

namespace {

constexpr const char* AccessibleInterface = "org.a11y.atspi.Accessible";
constexpr const char* RegistryName = "org.a11y.atspi.Registry";

// A reply of one synchronous call, or nothing; the bus answers within a second or not at all.
GVariant* Call(GDBusConnection* bus, const std::string& name, const std::string& path, const char* interface,
               const char* method, GVariant* arguments, const char* replyType) {
  return g_dbus_connection_call_sync(bus, name.c_str(), path.c_str(), interface, method, arguments,
                                     G_VARIANT_TYPE(replyType), G_DBUS_CALL_FLAGS_NONE, 1000, nullptr, nullptr);
}

std::string ReadLine(int fd) {
  std::string line;
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 20000) <= 0) break;
    char c = 0;
    if (::read(fd, &c, 1) != 1 || c == '\n') break;
    line.push_back(c);
  }
  return line;
}

// The event names the object and which of its properties changed; its new name is read from the object.
void OnPropertyChange(GDBusConnection*, const gchar* sender, const gchar* path, const gchar*, const gchar*,
                      GVariant* parameters, gpointer bus) {
  const gchar* property = nullptr;
  g_variant_get_child(parameters, 0, "&s", &property);
  if (std::string(property) == "accessible-name") static_cast<TAccessibilityBus*>(bus)->RecordNameChange(sender, path);
}

}  // namespace

TAccessibilityBus::TAccessibilityBus() {
  int pipeFds[2];
  if (::pipe(pipeFds) != 0) return;
  // The session configuration listens on a socket under /tmp only; the address comes on descriptor 3.
  SessionDaemon = TChildProcess({"dbus-daemon", "--session", "--nofork", "--nopidfile", "--print-address=3"},
                                PlainEnvironment(), pipeFds[1]);
  ::close(pipeFds[1]);
  SessionAddress = ReadLine(pipeFds[0]);
  ::close(pipeFds[0]);
  if (SessionAddress.empty()) return;

  Session = g_dbus_connection_new_for_address_sync(
      SessionAddress.c_str(),
      GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT | G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, nullptr);
  if (!Session) return;
  // The first call activates at-spi-bus-launcher, which starts the accessibility bus and answers once it runs.
  std::string address;
  for (int attempt = 0; attempt < 200 && address.empty(); ++attempt) {
    if (GVariant* reply = Call(Session, "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress", nullptr, "(s)")) {
      const gchar* value = nullptr;
      g_variant_get(reply, "(&s)", &value);
      address = value;
      g_variant_unref(reply);
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }
  if (address.empty()) return;
  Accessibility = g_dbus_connection_new_for_address_sync(
      address.c_str(),
      GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT | G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, nullptr);
}

TAccessibilityBus::~TAccessibilityBus() {
  if (Subscription != 0) g_dbus_connection_signal_unsubscribe(Accessibility, Subscription);
  if (Accessibility) g_object_unref(Accessibility);
  if (Session) g_object_unref(Session);
  if (Events) g_main_context_unref(Events);
  // The launcher ends with the session bus, and takes the accessibility bus and its registry with it.
  SessionDaemon.Stop();
}

std::vector<std::pair<std::string, std::string>> TAccessibilityBus::Environment() const {
  return {{"DBUS_SESSION_BUS_ADDRESS", SessionAddress}, {"QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1"}};
}

std::optional<std::string> TAccessibilityBus::Property(const std::string& bus, const std::string& path,
                                                       const char* name) {
  GVariant* reply = Call(Accessibility, bus, path, "org.freedesktop.DBus.Properties", "Get",
                         g_variant_new("(ss)", AccessibleInterface, name), "(v)");
  if (!reply) return std::nullopt;
  GVariant* value = nullptr;
  g_variant_get(reply, "(v)", &value);
  std::optional<std::string> text;
  if (g_variant_is_of_type(value, G_VARIANT_TYPE_STRING)) text = g_variant_get_string(value, nullptr);
  g_variant_unref(value);
  g_variant_unref(reply);
  return text;
}

std::optional<TAccessibleObject> TAccessibilityBus::FindByDescription(const std::string& bus,
                                                                      const std::string& path,
                                                                      const std::string& description, int depth) {
  if (Property(bus, path, "Description") == description) {
    const std::optional<std::string> name = Property(bus, path, "Name");
    if (!name) return std::nullopt;
    return TAccessibleObject{bus, path, *name};
  }
  if (depth == 0) return std::nullopt;
  GVariant* reply = Call(Accessibility, bus, path, AccessibleInterface, "GetChildren", nullptr, "(a(so))");
  if (!reply) return std::nullopt;
  GVariantIter* children = nullptr;
  g_variant_get(reply, "(a(so))", &children);
  std::optional<TAccessibleObject> found;
  const gchar* childBus = nullptr;
  const gchar* childPath = nullptr;
  while (!found && g_variant_iter_next(children, "(&s&o)", &childBus, &childPath))
    found = FindByDescription(childBus, childPath, description, depth - 1);
  g_variant_iter_free(children);
  g_variant_unref(reply);
  return found;
}

std::optional<TAccessibleObject> TAccessibilityBus::Find(pid_t pid, const std::string& description) {
  if (!IsUp()) return std::nullopt;
  // The registry lists every application that has shown itself on the bus.
  GVariant* reply = Call(Accessibility, RegistryName, "/org/a11y/atspi/accessible/root", AccessibleInterface,
                         "GetChildren", nullptr, "(a(so))");
  if (!reply) return std::nullopt;
  GVariantIter* applications = nullptr;
  g_variant_get(reply, "(a(so))", &applications);
  std::optional<TAccessibleObject> found;
  const gchar* bus = nullptr;
  const gchar* path = nullptr;
  while (!found && g_variant_iter_next(applications, "(&s&o)", &bus, &path)) {
    GVariant* owner = Call(Accessibility, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                           "GetConnectionUnixProcessID", g_variant_new("(s)", bus), "(u)");
    if (!owner) continue;
    guint32 ownerPid = 0;
    g_variant_get(owner, "(u)", &ownerPid);
    g_variant_unref(owner);
    // The window's controls lie a few levels below the application.
    if (static_cast<pid_t>(ownerPid) == pid) found = FindByDescription(bus, path, description, 4);
  }
  g_variant_iter_free(applications);
  g_variant_unref(reply);
  return found;
}

void TAccessibilityBus::RecordNameChange(const std::string& bus, const std::string& path) {
  Changes.emplace_back(bus, path);
}

void TAccessibilityBus::WatchNameChanges() {
  if (!IsUp() || Subscription != 0) return;
  Events = g_main_context_new();
  g_main_context_push_thread_default(Events);
  Subscription = g_dbus_connection_signal_subscribe(Accessibility, nullptr, "org.a11y.atspi.Event.Object",
                                                    "PropertyChange", nullptr, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
                                                    OnPropertyChange, this, nullptr);
  g_main_context_pop_thread_default(Events);
  // An application sends only the events some listener has asked the registry for, as a screen reader does.
  if (GVariant* reply = Call(Accessibility, RegistryName, "/org/a11y/atspi/registry", "org.a11y.atspi.Registry",
                             "RegisterEvent", g_variant_new("(s@ass)", "object:property-change:accessible-name",
                                                            g_variant_new_strv(nullptr, 0), ""),
                             "()"))
    g_variant_unref(reply);
}

int TAccessibilityBus::NameChangesOf(const TAccessibleObject& object) {
  if (Events)
    while (g_main_context_iteration(Events, FALSE)) {
    }
  int count = 0;
  for (const auto& [bus, path] : Changes)
    if (bus == object.Bus && path == object.Path) ++count;
  return count;
}
