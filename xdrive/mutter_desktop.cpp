#include "xdrive/mutter_desktop.h"

#include <unistd.h>

#include <cmath>
#include <condition_variable>
#include <deque>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <stdexcept>
#include <thread>

#ifdef NEWTON_FRACTAL_HAVE_GSTREAMER
#include <gio/gio.h>
#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gst/video/video.h>
#endif

namespace xdrive {
namespace {

[[noreturn]] void failed(const std::string& what) { throw std::runtime_error(what); }

using Clock = std::chrono::steady_clock;

}  // namespace

Image WaylandDesktop::output(const ui::TRect& area) {
  const Image whole = output();
  Image part{area.width(), area.height(), {}};
  part.pixels.reserve(static_cast<std::size_t>(part.width) * part.height);
  for (int y = area.top; y < area.bottom; ++y)
    for (int x = area.left; x < area.right; ++x)
      part.pixels.push_back(x >= 0 && y >= 0 && x < whole.width && y < whole.height ? whole.at(x, y) : 0);
  return part;
}

std::string MutterDesktop::unavailable(const std::string& program) {
#ifndef NEWTON_FRACTAL_HAVE_GSTREAMER
  (void)program;
  return "the tests are built without GStreamer's app library, which reads mutter's screen cast: scripts/test "
         "installs libgstreamer-plugins-base1.0-dev";
#else
  for (const std::string& needed : {"/usr/bin/" + program, std::string("/usr/bin/dbus-run-session"),
                                    std::string("/usr/bin/pipewire"), std::string("/usr/bin/wireplumber")})
    if (access(needed.c_str(), X_OK) != 0)
      return needed + " is not installed: scripts/test installs " + program + ", dbus, pipewire and wireplumber";
  if (!gst_is_initialized()) gst_init(nullptr, nullptr);
  GstElementFactory* source = gst_element_factory_find("pipewiresrc");
  if (!source) return "GStreamer has no pipewiresrc: scripts/test installs gstreamer1.0-pipewire";
  gst_object_unref(source);
  return {};
#endif
}

#ifndef NEWTON_FRACTAL_HAVE_GSTREAMER

struct MutterDesktop::Session {};
MutterDesktop::MutterDesktop(const Options& options) : HeadlessCompositor(options.program), options_(options) {
  failed(unavailable(options.program));
}
MutterDesktop::~MutterDesktop() = default;
std::vector<std::string> MutterDesktop::clientEnvironment() const { return {}; }
Image MutterDesktop::output() { failed(unavailable()); }
void MutterDesktop::movePointerTo(int, int) { failed(unavailable()); }
void MutterDesktop::pressButton(bool) { failed(unavailable()); }
double MutterDesktop::setScale(double) { failed(unavailable()); }
long MutterDesktop::framesSeen() const { return 0; }
bool MutterDesktop::waitForFrameAfter(long, std::chrono::milliseconds) { return false; }
Image MutterDesktop::newestFrame(Clock::time_point*) const { failed(unavailable()); }
Image MutterDesktop::newestFrame(const ui::TRect*, Clock::time_point*) const { failed(unavailable()); }
Image MutterDesktop::nextOutput(const ui::TRect&, Clock::time_point*) { failed(unavailable()); }
Image MutterDesktop::output(const ui::TRect&) { failed(unavailable()); }

#else

namespace {

struct Unref {
  void operator()(GVariant* value) const { g_variant_unref(value); }
  void operator()(GError* error) const { g_error_free(error); }
};
using Variant = std::unique_ptr<GVariant, Unref>;

}  // namespace

struct MutterDesktop::Session {
  GDBusConnection* bus = nullptr;
  std::string remoteDesktop;  // the session's object path
  std::string stream;         // the screen cast stream's
  GstElement* pipeline = nullptr;

  mutable std::mutex mutex;
  std::condition_variable arrived;
  GstSample* newest = nullptr;
  Clock::time_point newestAt;
  long frames = 0;
  // The latest frames, the oldest first, numbered from 1, for a reader
  // that sees every frame; and the number of the last one it read.
  static constexpr std::size_t kKept = 16;
  struct Frame {
    GstSample* sample;
    Clock::time_point arrived;
  };
  std::deque<std::pair<long, Frame>> kept;
  long read = 0;

  ~Session() {
    if (pipeline) {
      gst_element_set_state(pipeline, GST_STATE_NULL);
      gst_object_unref(pipeline);
    }
    if (newest) gst_sample_unref(newest);
    for (const auto& frame : kept) gst_sample_unref(frame.second.sample);
    if (bus) {
      g_dbus_connection_close_sync(bus, nullptr, nullptr);
      g_object_unref(bus);
    }
  }

  Variant call(const char* service, const std::string& path, const char* interface, const char* method,
               GVariant* arguments, const char* answer = nullptr) {
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_sync(bus, service, path.c_str(), interface, method, arguments,
                                                  answer ? G_VARIANT_TYPE(answer) : nullptr, G_DBUS_CALL_FLAGS_NONE,
                                                  20'000, nullptr, &error);
    if (!reply) {
      const std::string message = error->message;
      g_error_free(error);
      failed(std::string(interface) + "." + method + ": " + message);
    }
    return Variant(reply);
  }

  void remoteDesktopCall(const char* method, GVariant* arguments) {
    call("org.gnome.Mutter.RemoteDesktop", remoteDesktop, "org.gnome.Mutter.RemoteDesktop.Session", method, arguments);
  }

  bool owned(const char* name) {
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                  "org.freedesktop.DBus", "NameHasOwner", g_variant_new("(s)", name),
                                                  G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, 5'000, nullptr, &error);
    if (!reply) {
      g_error_free(error);
      return false;
    }
    gboolean has = FALSE;
    g_variant_get(reply, "(b)", &has);
    g_variant_unref(reply);
    return has;
  }

  static GstFlowReturn onSample(GstAppSink* sink, gpointer data) {
    auto* session = static_cast<Session*>(data);
    GstSample* sample = gst_app_sink_pull_sample(sink);
    if (!sample) return GST_FLOW_OK;
    {
      const std::lock_guard<std::mutex> lock(session->mutex);
      if (session->newest) gst_sample_unref(session->newest);
      session->newest = sample;
      session->newestAt = Clock::now();
      ++session->frames;
      session->kept.emplace_back(session->frames, Frame{gst_sample_ref(sample), session->newestAt});
      if (session->kept.size() > kKept) {
        gst_sample_unref(session->kept.front().second.sample);
        session->kept.pop_front();
      }
    }
    session->arrived.notify_all();
    return GST_FLOW_OK;
  }
};

MutterDesktop::MutterDesktop(const Options& options)
    : HeadlessCompositor(options.program), options_(options), session_(std::make_unique<Session>()) {
  if (const std::string why = unavailable(options.program); !why.empty()) failed(why);
  const std::string folder = runtimeDir();
  // GSettings from a key file in the runtime folder: no animations (a window
  // shows at once as it is drawn), no blanking, and fractional scaling where
  // it is asked for.
  std::filesystem::create_directories(folder + "/config/glib-2.0/settings");
  std::ofstream(folder + "/config/glib-2.0/settings/keyfile")
      << "[org/gnome/desktop/interface]\nenable-animations=false\n"
      << "[org/gnome/desktop/session]\nidle-delay=uint32 0\n"
      << "[org/gnome/mutter]\nexperimental-features="
      << (options.fractionalScaling ? "['scale-monitor-framebuffer']" : "@as []") << "\n";
  // The session's start: it names its bus, starts PipeWire and WirePlumber,
  // and becomes the compositor.
  std::string command = options.program + " --headless --wayland --no-x11 --virtual-monitor " +
                        std::to_string(options.monitor.width) + "x" + std::to_string(options.monitor.height) + "@" +
                        std::to_string(options.refreshRate) +
                        " --wayland-display " + kSocket;
  if (options.program == "gnome-shell") command += " --unsafe-mode";
  std::ofstream(folder + "/session-start.sh")
      << "printf '%s\\n' \"$DBUS_SESSION_BUS_ADDRESS\" > \"$XDG_RUNTIME_DIR/bus.new\"\n"
      << "mv \"$XDG_RUNTIME_DIR/bus.new\" \"$XDG_RUNTIME_DIR/bus\"\n"
      << "pipewire &\nwireplumber &\nexec " << command << "\n";
  startUntil({"dbus-run-session", "--", "sh", folder + "/session-start.sh"},
             {"XDG_CONFIG_HOME=" + folder + "/config", "XDG_CACHE_HOME=" + folder + "/cache",
              "XDG_DATA_HOME=" + folder + "/data", "GSETTINGS_BACKEND=keyfile", "NO_AT_BRIDGE=1"},
             [this](const std::string& runtime) {
               if (!session_->bus) {
                 std::string address = readFile(runtime + "/bus");
                 if (address.empty()) return false;
                 address.pop_back();  // the newline
                 GError* error = nullptr;
                 session_->bus = g_dbus_connection_new_for_address_sync(
                     address.c_str(),
                     static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                       G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
                     nullptr, nullptr, &error);
                 if (!session_->bus) {
                   g_error_free(error);
                   return false;
                 }
               }
               return std::filesystem::exists(runtime + "/" + kSocket) &&
                      session_->owned("org.gnome.Mutter.RemoteDesktop") &&
                      session_->owned("org.gnome.Mutter.ScreenCast") &&
                      session_->owned("org.gnome.Mutter.DisplayConfig");
             });

  // The remote desktop session, and the screen cast of the monitor tied to
  // it. The stream's PipeWire node comes as a signal, in a main context of
  // this thread's while it waits.
  Variant made = session_->call("org.gnome.Mutter.RemoteDesktop", "/org/gnome/Mutter/RemoteDesktop",
                                "org.gnome.Mutter.RemoteDesktop", "CreateSession", nullptr, "(o)");
  const gchar* path = nullptr;
  g_variant_get(made.get(), "(&o)", &path);
  session_->remoteDesktop = path;
  Variant id = session_->call("org.gnome.Mutter.RemoteDesktop", session_->remoteDesktop,
                              "org.freedesktop.DBus.Properties", "Get",
                              g_variant_new("(ss)", "org.gnome.Mutter.RemoteDesktop.Session", "SessionId"), "(v)");
  GVariant* idValue = nullptr;
  g_variant_get(id.get(), "(v)", &idValue);
  const Variant idHeld(idValue);
  GVariantBuilder castOptions;
  g_variant_builder_init(&castOptions, G_VARIANT_TYPE("a{sv}"));
  // "v" takes a reference of its own to a variant that is not floating.
  g_variant_builder_add(&castOptions, "{sv}", "remote-desktop-session-id", idValue);
  Variant cast = session_->call("org.gnome.Mutter.ScreenCast", "/org/gnome/Mutter/ScreenCast",
                                "org.gnome.Mutter.ScreenCast", "CreateSession", g_variant_new("(a{sv})", &castOptions),
                                "(o)");
  g_variant_get(cast.get(), "(&o)", &path);
  const std::string castSession = path;
  // The monitor's connector, from the display configuration.
  Variant state = session_->call("org.gnome.Mutter.DisplayConfig", "/org/gnome/Mutter/DisplayConfig",
                                 "org.gnome.Mutter.DisplayConfig", "GetCurrentState", nullptr);
  GVariant* monitors = g_variant_get_child_value(state.get(), 1);
  if (g_variant_n_children(monitors) != 1) failed(options.program + " has no single monitor");
  GVariant* monitor = g_variant_get_child_value(monitors, 0);
  const gchar* connector = nullptr;
  g_variant_get_child(monitor, 0, "(&s&s&s&s)", &connector, nullptr, nullptr, nullptr);
  const std::string monitorConnector = connector;
  g_variant_unref(monitor);
  g_variant_unref(monitors);
  GVariantBuilder recordOptions;
  g_variant_builder_init(&recordOptions, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&recordOptions, "{sv}", "cursor-mode", g_variant_new_uint32(0));  // no pointer drawn
  Variant recorded = session_->call("org.gnome.Mutter.ScreenCast", castSession, "org.gnome.Mutter.ScreenCast.Session",
                                    "RecordMonitor",
                                    g_variant_new("(sa{sv})", monitorConnector.c_str(), &recordOptions), "(o)");
  g_variant_get(recorded.get(), "(&o)", &path);
  session_->stream = path;

  GMainContext* context = g_main_context_new();
  g_main_context_push_thread_default(context);
  guint32 node = 0;
  bool added = false;
  struct Added {
    guint32* node;
    bool* added;
  } told{&node, &added};
  const guint subscription = g_dbus_connection_signal_subscribe(
      session_->bus, nullptr, "org.gnome.Mutter.ScreenCast.Stream", "PipeWireStreamAdded", session_->stream.c_str(),
      nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
      [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* parameters,
         gpointer data) {
        auto* signalled = static_cast<Added*>(data);
        g_variant_get(parameters, "(u)", signalled->node);
        *signalled->added = true;
      },
      &told, nullptr);
  session_->remoteDesktopCall("Start", nullptr);
  for (const auto deadline = Clock::now() + std::chrono::seconds(30); !added && Clock::now() < deadline;)
    g_main_context_iteration(context, FALSE) || (std::this_thread::sleep_for(std::chrono::milliseconds(5)), true);
  g_dbus_connection_signal_unsubscribe(session_->bus, subscription);
  while (g_main_context_iteration(context, FALSE)) {
  }
  g_main_context_pop_thread_default(context);
  g_main_context_unref(context);
  if (!added) failed(options.program + "'s screen cast gave no PipeWire stream within 30 s; it wrote:\n" + log());

  // The frames, converted to RGB: the newest is kept. PipeWire's socket is
  // in the session's runtime folder, not this process's.
  const std::string description = "pipewiresrc path=" + std::to_string(node) +
                                  " always-copy=true ! videoconvert ! video/x-raw,format=RGB ! appsink name=frames "
                                  "sync=false max-buffers=1 drop=true";
  setenv("PIPEWIRE_RUNTIME_DIR", runtimeDir().c_str(), 1);
  bool plays = false;
  std::string why = "it does not play";
  GError* error = nullptr;
  session_->pipeline = gst_parse_launch(description.c_str(), &error);
  if (!session_->pipeline) {
    why = error ? error->message : "?";
    if (error) g_error_free(error);
  } else {
    GstElement* sink = gst_bin_get_by_name(GST_BIN(session_->pipeline), "frames");
    GstAppSinkCallbacks callbacks{};
    callbacks.new_sample = &Session::onSample;
    gst_app_sink_set_callbacks(GST_APP_SINK(sink), &callbacks, session_.get(), nullptr);
    gst_object_unref(sink);
    plays = gst_element_set_state(session_->pipeline, GST_STATE_PLAYING) != GST_STATE_CHANGE_FAILURE;
  }
  unsetenv("PIPEWIRE_RUNTIME_DIR");
  if (!plays) failed("GStreamer pipeline " + description + ": " + why);
  if (!waitForFrameAfter(0, std::chrono::seconds(30)))
    failed(options.program + "'s screen cast gave no frame within 30 s; it wrote:\n" + log());
}

MutterDesktop::~MutterDesktop() {
  session_.reset();  // the screen cast first, while PipeWire is still there
  end();
}

std::vector<std::string> MutterDesktop::clientEnvironment() const {
  return {"XDG_RUNTIME_DIR=" + runtimeDir(), std::string("WAYLAND_DISPLAY=") + kSocket};
}

long MutterDesktop::framesSeen() const {
  const std::lock_guard<std::mutex> lock(session_->mutex);
  return session_->frames;
}

bool MutterDesktop::waitForFrameAfter(long frame, std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> lock(session_->mutex);
  return session_->arrived.wait_for(lock, timeout, [&] { return session_->frames > frame; });
}

Image MutterDesktop::newestFrame(Clock::time_point* arrived) const { return newestFrame(nullptr, arrived); }

Image MutterDesktop::newestFrame(const ui::TRect* area, Clock::time_point* arrived) const {
  GstSample* sample;
  {
    const std::lock_guard<std::mutex> lock(session_->mutex);
    if (!session_->newest) failed("no frame yet");
    sample = gst_sample_ref(session_->newest);
    if (arrived) *arrived = session_->newestAt;
    session_->read = session_->frames;
  }
  return framePixels(sample, area);
}

Image MutterDesktop::nextOutput(const ui::TRect& area, Clock::time_point* shown) {
  GstSample* sample = nullptr;
  {
    std::unique_lock<std::mutex> lock(session_->mutex);
    session_->arrived.wait_for(lock, std::chrono::milliseconds(100),
                               [&] { return session_->frames > session_->read; });
    for (const auto& frame : session_->kept)
      if (frame.first > session_->read) {
        session_->read = frame.first;
        sample = gst_sample_ref(frame.second.sample);
        if (shown) *shown = frame.second.arrived;
        break;
      }
    if (!sample) {
      sample = gst_sample_ref(session_->newest);
      if (shown) *shown = session_->newestAt;
    }
  }
  return framePixels(sample, &area);
}

Image MutterDesktop::framePixels(GstSample* sample, const ui::TRect* area) {
  GstVideoInfo info;
  gst_video_info_init(&info);
  if (!gst_video_info_from_caps(&info, gst_sample_get_caps(sample))) {
    gst_sample_unref(sample);
    failed("a screen cast frame without video caps");
  }
  GstMapInfo map;
  GstBuffer* buffer = gst_sample_get_buffer(sample);
  gst_buffer_map(buffer, &map, GST_MAP_READ);
  const int width = GST_VIDEO_INFO_WIDTH(&info), height = GST_VIDEO_INFO_HEIGHT(&info);
  const int stride = GST_VIDEO_INFO_PLANE_STRIDE(&info, 0);
  const ui::TRect part = area ? *area : ui::TRect{0, 0, width, height};
  Image image{part.width(), part.height(), {}};
  image.pixels.reserve(static_cast<std::size_t>(image.width) * image.height);
  for (int y = part.top; y < part.bottom; ++y) {
    const unsigned char* row = map.data + static_cast<std::size_t>(y) * stride;
    for (int x = part.left; x < part.right; ++x)
      image.pixels.push_back(x < 0 || y < 0 || x >= width || y >= height
                                 ? 0
                                 : ui::RGBToColor(row[3 * x], row[3 * x + 1], row[3 * x + 2]));
  }
  gst_buffer_unmap(buffer, &map);
  gst_sample_unref(sample);
  return image;
}

Image MutterDesktop::output() { return newestFrame(); }

Image MutterDesktop::output(const ui::TRect& area) { return newestFrame(&area, nullptr); }

void MutterDesktop::movePointerTo(int x, int y) {
  // In the stream's pixels: the monitor's device pixels.
  session_->remoteDesktopCall("NotifyPointerMotionAbsolute",
                              g_variant_new("(sdd)", session_->stream.c_str(), x + 0.5, y + 0.5));
}

void MutterDesktop::pressButton(bool down) {
  session_->remoteDesktopCall("NotifyPointerButton", g_variant_new("(ib)", 272, down ? TRUE : FALSE));  // BTN_LEFT
}

double MutterDesktop::setScale(double wanted) {
  Variant state = session_->call("org.gnome.Mutter.DisplayConfig", "/org/gnome/Mutter/DisplayConfig",
                                 "org.gnome.Mutter.DisplayConfig", "GetCurrentState", nullptr);
  guint32 serial = 0;
  g_variant_get_child(state.get(), 0, "u", &serial);
  GVariant* monitors = g_variant_get_child_value(state.get(), 1);
  GVariant* monitor = g_variant_get_child_value(monitors, 0);
  const gchar* connector = nullptr;
  g_variant_get_child(monitor, 0, "(&s&s&s&s)", &connector, nullptr, nullptr, nullptr);
  const std::string monitorConnector = connector;
  // Its current mode, and the scales that mode supports.
  GVariant* modes = g_variant_get_child_value(monitor, 1);
  std::string mode;
  double chosen = 0;
  for (gsize i = 0; i < g_variant_n_children(modes); ++i) {
    GVariant* entry = g_variant_get_child_value(modes, i);
    const gchar* modeId = nullptr;
    GVariant* scales = nullptr;
    GVariant* properties = nullptr;
    g_variant_get(entry, "(&siidd@ad@a{sv})", &modeId, nullptr, nullptr, nullptr, nullptr, &scales, &properties);
    gboolean current = FALSE;
    g_variant_lookup(properties, "is-current", "b", &current);
    if (current || mode.empty()) {
      mode = modeId;
      gsize count = 0;
      const gdouble* supported = static_cast<const gdouble*>(g_variant_get_fixed_array(scales, &count, sizeof(gdouble)));
      chosen = 0;
      for (gsize s = 0; s < count; ++s)
        if (chosen == 0 || std::fabs(supported[s] - wanted) < std::fabs(chosen - wanted)) chosen = supported[s];
    }
    g_variant_unref(scales);
    g_variant_unref(properties);
    g_variant_unref(entry);
  }
  g_variant_unref(modes);
  g_variant_unref(monitor);
  g_variant_unref(monitors);
  if (mode.empty() || chosen == 0) failed(options_.program + "'s monitor has no mode with scales");

  GVariantBuilder logical;
  g_variant_builder_init(&logical, G_VARIANT_TYPE("a(iiduba(ssa{sv}))"));
  GVariantBuilder physical;
  g_variant_builder_init(&physical, G_VARIANT_TYPE("a(ssa{sv})"));
  g_variant_builder_add(&physical, "(ss@a{sv})", monitorConnector.c_str(), mode.c_str(),
                        g_variant_new_array(G_VARIANT_TYPE("{sv}"), nullptr, 0));
  g_variant_builder_add(&logical, "(iiduba(ssa{sv}))", 0, 0, chosen, 0u, TRUE, &physical);
  const long before = framesSeen();
  session_->call("org.gnome.Mutter.DisplayConfig", "/org/gnome/Mutter/DisplayConfig", "org.gnome.Mutter.DisplayConfig",
                 "ApplyMonitorsConfig",
                 g_variant_new("(uua(iiduba(ssa{sv}))@a{sv})", serial, 1u /* temporary */, &logical,
                               g_variant_new_array(G_VARIANT_TYPE("{sv}"), nullptr, 0)));
  scale_ = chosen;
  waitForFrameAfter(before, std::chrono::seconds(5));
  return chosen;
}

#endif

}  // namespace xdrive
