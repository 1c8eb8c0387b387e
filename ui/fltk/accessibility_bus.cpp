// Whether an accessibility bus is in use, asked without launching one:
// libdbus's own session lookup would autolaunch a bus (dbus-launch) that
// outlives the program, so the session bus is reached only at an address
// that exists, on a connection of this file's own.
#include <FL/x.H>
#include <X11/Xatom.h>
#include <dbus/dbus.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "ui/fltk/fltk_accessibility.h"

namespace ui::fltk::accessibility {
namespace {

constexpr int kCallTimeoutMs = 500;

std::string environment(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

void disconnect(DBusConnection* connection) {
  dbus_connection_close(connection);
  dbus_connection_unref(connection);
}

// A bus that takes the connection but never answers (its daemon stopped)
// must not hold the window back, and libdbus would wait for it: for the
// authentication without end (a blocking call first flushes what it sends,
// and the flush has no timeout), for the Hello's answer in
// dbus_bus_register 25 s. So the handshake is driven here, and the Hello
// sent, each for a call's wait at the most.
bool authenticated(DBusConnection* connection) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(kCallTimeoutMs);
  while (!dbus_connection_get_is_authenticated(connection)) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0 || !dbus_connection_read_write(connection, static_cast<int>(left))) return false;
  }
  return true;
}

bool registered(DBusConnection* connection) {
  DBusMessage* hello = dbus_message_new_method_call(DBUS_SERVICE_DBUS, DBUS_PATH_DBUS, DBUS_INTERFACE_DBUS, "Hello");
  if (!hello) return false;
  DBusError error;
  dbus_error_init(&error);
  DBusMessage* reply = dbus_connection_send_with_reply_and_block(connection, hello, kCallTimeoutMs, &error);
  dbus_message_unref(hello);
  const char* name = nullptr;
  const bool named = reply && dbus_message_get_args(reply, &error, DBUS_TYPE_STRING, &name, DBUS_TYPE_INVALID) &&
                     dbus_bus_set_unique_name(connection, name);
  if (reply) dbus_message_unref(reply);
  dbus_error_free(&error);
  return named;
}

// A private connection, never the shared one: closing it ends it, and its
// loss ends nothing.
DBusConnection* connect(const std::string& address) {
  DBusError error;
  dbus_error_init(&error);
  DBusConnection* connection = dbus_connection_open_private(address.c_str(), &error);
  dbus_error_free(&error);
  if (!connection) return nullptr;
  dbus_connection_set_exit_on_disconnect(connection, FALSE);
  if (authenticated(connection) && registered(connection)) return connection;
  disconnect(connection);
  return nullptr;
}

bool answers(const std::string& address) {
  DBusConnection* connection = connect(address);
  if (!connection) return false;
  disconnect(connection);
  return true;
}

// The AT_SPI_BUS property of the X root window, where it is set.
std::string rootWindowBus() {
  if (!fl_display) return "";
  const Atom property = XInternAtom(fl_display, "AT_SPI_BUS", True);
  if (property == None) return "";  // no client ever named it: no property
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  std::string address;
  if (XGetWindowProperty(fl_display, DefaultRootWindow(fl_display), property, 0, 1024, False, XA_STRING, &type,
                         &format, &count, &after, &data) == Success &&
      data && type == XA_STRING && format == 8)
    address.assign(reinterpret_cast<const char*>(data), count);
  if (data) XFree(data);
  return address;
}

// The session bus where it exists: at the address the session gives, or at
// the user's bus socket. Never a bus to be launched.
std::string sessionBus() {
  std::string address = environment("DBUS_SESSION_BUS_ADDRESS");
  if (!address.empty()) return address;
  const std::string runtime = environment("XDG_RUNTIME_DIR");
  if (runtime.empty()) return "";
  const std::string socket = runtime + "/bus";
  struct stat status {};
  if (stat(socket.c_str(), &status) != 0 || !S_ISSOCK(status.st_mode)) return "";
  return "unix:path=" + socket;
}

DBusMessage* call(DBusConnection* connection, DBusMessage* message) {
  DBusError error;
  dbus_error_init(&error);
  DBusMessage* reply = dbus_connection_send_with_reply_and_block(connection, message, kCallTimeoutMs, &error);
  dbus_message_unref(message);
  dbus_error_free(&error);
  return reply;
}

// The accessibility bus that org.a11y.Bus gives, where something owns that
// name now (it is not started for the asking).
std::string sessionAccessibilityBus() {
  const std::string session = sessionBus();
  if (session.empty()) return "";
  DBusConnection* connection = connect(session);
  if (!connection) return "";
  std::string address;
  const char* name = "org.a11y.Bus";
  DBusMessage* ask =
      dbus_message_new_method_call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner");
  dbus_message_append_args(ask, DBUS_TYPE_STRING, &name, DBUS_TYPE_INVALID);
  if (DBusMessage* owned = call(connection, ask)) {
    dbus_bool_t has = FALSE;
    if (dbus_message_get_args(owned, nullptr, DBUS_TYPE_BOOLEAN, &has, DBUS_TYPE_INVALID) && has) {
      DBusMessage* get = dbus_message_new_method_call(name, "/org/a11y/bus", "org.a11y.Bus", "GetAddress");
      if (DBusMessage* reply = call(connection, get)) {
        const char* text = nullptr;
        if (dbus_message_get_args(reply, nullptr, DBUS_TYPE_STRING, &text, DBUS_TYPE_INVALID) && text) address = text;
        dbus_message_unref(reply);
      }
    }
    dbus_message_unref(owned);
  }
  disconnect(connection);
  return address;
}

}  // namespace

bool BusInUse() {
  const std::string off = environment("NO_AT_BRIDGE");
  if (!off.empty() && off != "0") return false;
  // A bus named but gone (a stale property left by an ended session) is
  // passed over, as if it were not named.
  const std::string named = environment("AT_SPI_BUS_ADDRESS");
  if (!named.empty() && answers(named)) return true;
  const std::string property = rootWindowBus();
  if (!property.empty() && answers(property)) {
    if (!named.empty()) setenv("AT_SPI_BUS_ADDRESS", property.c_str(), 1);  // the bridge reads it first
    return true;
  }
  const std::string found = sessionAccessibilityBus();
  if (found.empty() || !answers(found)) return false;
  setenv("AT_SPI_BUS_ADDRESS", found.c_str(), 1);
  return true;
}

}  // namespace ui::fltk::accessibility
