#include "xdrive/kwin_server.h"

#include <dbus/dbus.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <vector>

namespace xdrive {
namespace {

[[noreturn]] void failed(const std::string& what) { throw std::runtime_error(what); }

struct Unref {
  void operator()(DBusConnection* bus) const {
    dbus_connection_close(bus);
    dbus_connection_unref(bus);
  }
  void operator()(DBusMessage* message) const { dbus_message_unref(message); }
  void operator()(DBusPendingCall* call) const { dbus_pending_call_unref(call); }
};

// The unsigned entries of an a{sv} answer: the picture's size and layout.
std::uint32_t unsignedEntry(DBusMessage* reply, const char* key) {
  DBusMessageIter top, array;
  if (!dbus_message_iter_init(reply, &top) || dbus_message_iter_get_arg_type(&top) != DBUS_TYPE_ARRAY)
    failed("kwin's screenshot answer is not a dictionary");
  for (dbus_message_iter_recurse(&top, &array); dbus_message_iter_get_arg_type(&array) == DBUS_TYPE_DICT_ENTRY;
       dbus_message_iter_next(&array)) {
    DBusMessageIter entry, variant;
    dbus_message_iter_recurse(&array, &entry);
    const char* name = nullptr;
    dbus_message_iter_get_basic(&entry, &name);
    dbus_message_iter_next(&entry);
    dbus_message_iter_recurse(&entry, &variant);
    if (std::strcmp(name, key) != 0 || dbus_message_iter_get_arg_type(&variant) != DBUS_TYPE_UINT32) continue;
    dbus_uint32_t value;
    dbus_message_iter_get_basic(&variant, &value);
    return value;
  }
  failed(std::string("kwin's screenshot answer has no ") + key);
}

}  // namespace

KwinServer::KwinServer(ui::TSize output) : HeadlessCompositor("kwin") {
  // Debian's kwin_wayland carries a file capability (cap_sys_resource, for
  // its real-time scheduling), and exec refuses it wherever the caller's
  // bounding set lacks it, as in containers. A copy carries none, and runs
  // with the priority it is given. Its name must stay kwin_wayland: kwin's
  // platform plugin loads only into a program of that name.
  const std::string copy = runtimeDir() + "/kwin_wayland";
  std::filesystem::copy_file("/usr/bin/kwin_wayland", copy);
  // kwin starts the session's program, given as one command line, once
  // Xwayland answers.
  start({"dbus-run-session", "--", copy, "--virtual", "--xwayland", "--socket", kSocket, "--width",
         std::to_string(output.width), "--height", std::to_string(output.height),
         "sh -c '" + sessionScript({"DISPLAY", "DBUS_SESSION_BUS_ADDRESS"}) + "'"},
        {"KWIN_SCREENSHOT_NO_PERMISSION_CHECKS=1", "XDG_CONFIG_HOME=" + runtimeDir() + "/config",
         "XDG_CACHE_HOME=" + runtimeDir() + "/cache", "XDG_DATA_HOME=" + runtimeDir() + "/data"},
        [this](const std::string&) {
          const std::vector<std::string> told = toldBySession();
          if (told.size() < 2) return std::string();
          busAddress_ = told[1];
          return told[0];
        });
}

namespace {

std::unique_ptr<DBusConnection, Unref> sessionBus(const std::string& address) {
  DBusError error;
  dbus_error_init(&error);
  std::unique_ptr<DBusConnection, Unref> bus(dbus_connection_open_private(address.c_str(), &error));
  if (!bus || !dbus_bus_register(bus.get(), &error)) failed(std::string("kwin's D-Bus session: ") + error.message);
  return bus;
}

}  // namespace

std::string KwinServer::outputUnreadable() {
  const std::unique_ptr<DBusConnection, Unref> bus = sessionBus(busAddress_);
  const std::unique_ptr<DBusMessage, Unref> call(
      dbus_message_new_method_call("org.kde.KWin", "/Effects", "org.kde.kwin.Effects", "isEffectSupported"));
  const char* effect = "screenshot";
  dbus_message_append_args(call.get(), DBUS_TYPE_STRING, &effect, DBUS_TYPE_INVALID);
  DBusError error;
  dbus_error_init(&error);
  const std::unique_ptr<DBusMessage, Unref> reply(
      dbus_connection_send_with_reply_and_block(bus.get(), call.get(), 20'000, &error));
  dbus_bool_t supported = TRUE;
  if (!reply || !dbus_message_get_args(reply.get(), &error, DBUS_TYPE_BOOLEAN, &supported, DBUS_TYPE_INVALID)) {
    // No answer to that: the screenshot is tried, and tells what fails.
    dbus_error_free(&error);
    return {};
  }
  if (supported) return {};
  return "kwin composites with QPainter here, not OpenGL (as where no GPU render node is at hand), and its screenshot "
         "effect, the one way to read its output, needs OpenGL";
}

Image KwinServer::output() {
  const std::unique_ptr<DBusConnection, Unref> bus = sessionBus(busAddress_);
  int pipeEnds[2];
  if (pipe2(pipeEnds, O_CLOEXEC) != 0) failed("pipe");
  std::unique_ptr<DBusMessage, Unref> call(dbus_message_new_method_call(
      "org.kde.KWin", "/org/kde/KWin/ScreenShot2", "org.kde.KWin.ScreenShot2", "CaptureWorkspace"));
  DBusMessageIter arguments, options;
  dbus_message_iter_init_append(call.get(), &arguments);
  dbus_message_iter_open_container(&arguments, DBUS_TYPE_ARRAY, "{sv}", &options);
  dbus_message_iter_close_container(&arguments, &options);
  dbus_message_iter_append_basic(&arguments, DBUS_TYPE_UNIX_FD, &pipeEnds[1]);  // libdbus sends a duplicate
  DBusPendingCall* sent = nullptr;
  const bool queued = dbus_connection_send_with_reply(bus.get(), call.get(), &sent, 20'000);
  close(pipeEnds[1]);
  if (!queued || !sent) {
    close(pipeEnds[0]);
    failed("cannot ask kwin for a screenshot");
  }
  const std::unique_ptr<DBusPendingCall, Unref> pending(sent);
  dbus_connection_flush(bus.get());
  call.reset();  // and with it the message's copy of the pipe's end
  // kwin writes the picture into the pipe and closes it; an error closes it
  // unwritten.
  std::vector<unsigned char> data;
  unsigned char chunk[1 << 16];
  for (ssize_t got; (got = read(pipeEnds[0], chunk, sizeof chunk)) != 0;) {
    if (got < 0) {
      if (errno == EINTR) continue;
      break;
    }
    data.insert(data.end(), chunk, chunk + got);
  }
  close(pipeEnds[0]);
  dbus_pending_call_block(pending.get());
  const std::unique_ptr<DBusMessage, Unref> reply(dbus_pending_call_steal_reply(pending.get()));
  if (!reply || dbus_message_get_type(reply.get()) == DBUS_MESSAGE_TYPE_ERROR)
    failed(std::string("kwin's screenshot failed: ") +
           (reply ? dbus_message_get_error_name(reply.get()) : "no answer"));
  const auto width = static_cast<int>(unsignedEntry(reply.get(), "width"));
  const auto height = static_cast<int>(unsignedEntry(reply.get(), "height"));
  const std::uint32_t stride = unsignedEntry(reply.get(), "stride"), format = unsignedEntry(reply.get(), "format");
  // QImage's RGB32, ARGB32 and its premultiplied form: one 0xAARRGGBB word
  // a pixel, in the machine's byte order; opaque, so premultiplied alike.
  if (format < 4 || format > 6) failed("kwin's screenshot has QImage format " + std::to_string(format));
  if (data.size() < static_cast<std::size_t>(stride) * height) failed("kwin's screenshot is short");
  Image image{width, height, {}};
  image.pixels.reserve(static_cast<std::size_t>(width) * height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      std::uint32_t word;
      std::memcpy(&word, &data[static_cast<std::size_t>(y) * stride + 4 * static_cast<std::size_t>(x)], 4);
      image.pixels.push_back(ui::RGBToColor(word >> 16 & 0xFF, word >> 8 & 0xFF, word & 0xFF));
    }
  return image;
}

}  // namespace xdrive
