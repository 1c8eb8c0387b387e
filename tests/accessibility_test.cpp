// The Linux program as assistive technology finds it: through AT-SPI, read
// by libatspi (the library Orca's pyatspi wraps) on an accessibility bus of
// the tests' own, and with no bus at all, where it must go on as before.
// gtest first: Xlib's macros (None) would rename its types.
#include <gtest/gtest.h>
// clang-format off
#include <X11/Xlib.h>
#include <X11/Xatom.h>
// clang-format on
#include <atspi/atspi.h>
#include <dbus/dbus.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "layout/form_layout.h"
#include "tests/oracle/oracle_picture.h"
#include "tests/support/painted_form.h"
#include "xdrive/process.h"
#include "xdrive/x_client.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using ui::TRect;

// What a reader is told the picture shows: the Newton basins of z³ − 1, in
// Russian, the language of the button's caption.
constexpr char kPictureName[] = "Бассейны Ньютона многочлена z³ − 1";
constexpr char kButtonCaption[] = "Нарисовать";

// A runtime folder of one session's own: two sessions sharing one unlink
// each other's bus socket. What runs with it in its environment is ended
// with it.
class RuntimeFolder {
 public:
  RuntimeFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "nf-a11y.XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make a runtime folder");
    path_ = pattern;
  }
  ~RuntimeFolder() {
    xdrive::endProcessesInRuntimeFolder(path_);
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  RuntimeFolder(const RuntimeFolder&) = delete;
  RuntimeFolder& operator=(const RuntimeFolder&) = delete;
  const std::string& path() const { return path_; }
  std::string entry() const { return "XDG_RUNTIME_DIR=" + path_; }
  std::vector<pid_t> processes() const { return xdrive::processesInRuntimeFolder(path_); }

 private:
  std::string path_;
};

struct ConnectionCloser {
  void operator()(DBusConnection* connection) const {
    dbus_connection_close(connection);
    dbus_connection_unref(connection);
  }
};
using Connection = std::unique_ptr<DBusConnection, ConnectionCloser>;
struct MessageUnref {
  void operator()(DBusMessage* message) const { dbus_message_unref(message); }
};
using Message = std::unique_ptr<DBusMessage, MessageUnref>;

Connection connect(const std::string& address) {
  DBusError error;
  dbus_error_init(&error);
  Connection connection(dbus_connection_open_private(address.c_str(), &error));
  if (connection && dbus_bus_register(connection.get(), &error)) return connection;
  dbus_error_free(&error);
  return nullptr;
}

// A session bus and an accessibility bus (at-spi-bus-launcher, which starts
// the bus and, on demand, the registry), in a runtime folder of their own.
class AccessibilitySession {
 public:
  AccessibilitySession()
      : sessionAddress_("unix:path=" + folder_.path() + "/bus"),
        session_({"dbus-daemon", "--session", "--nofork", "--nopidfile", "--address=" + sessionAddress_}, "",
                 {folder_.entry(), "AT_SPI_BUS_ADDRESS", "DBUS_SESSION_BUS_ADDRESS"}) {
    const auto deadline = Clock::now() + 30s;
    Connection bus;
    while (!(bus = connect(sessionAddress_)) && Clock::now() < deadline) std::this_thread::sleep_for(20ms);
    if (!bus) throw std::runtime_error("the session bus did not start");
    launcher_ = std::make_unique<xdrive::Process>(
        std::vector<std::string>{"/usr/libexec/at-spi-bus-launcher", "--launch-immediately"}, "",
        std::vector<std::string>{folder_.entry(), "DBUS_SESSION_BUS_ADDRESS=" + sessionAddress_, "AT_SPI_BUS_ADDRESS"});
    while (accessibilityAddress_.empty() && Clock::now() < deadline) {
      Message ask(dbus_message_new_method_call("org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress"));
      // Asked only once the launcher owns the name: asking earlier would start it a second time.
      if (dbus_bus_name_has_owner(bus.get(), "org.a11y.Bus", nullptr)) {
        Message reply(dbus_connection_send_with_reply_and_block(bus.get(), ask.get(), 5000, nullptr));
        const char* address = nullptr;
        if (reply && dbus_message_get_args(reply.get(), nullptr, DBUS_TYPE_STRING, &address, DBUS_TYPE_INVALID))
          accessibilityAddress_ = address;
      }
      if (accessibilityAddress_.empty()) std::this_thread::sleep_for(20ms);
    }
    if (accessibilityAddress_.empty()) throw std::runtime_error("the accessibility bus did not start");
  }
  ~AccessibilitySession() { xdrive::endProcessesInRuntimeFolder(folder_.path()); }

  const std::string& sessionAddress() const { return sessionAddress_; }
  const std::string& accessibilityAddress() const { return accessibilityAddress_; }
  const RuntimeFolder& folder() const { return folder_; }
  // Ends both buses at once, as a session that goes away does.
  void end() { xdrive::endProcessesInRuntimeFolder(folder_.path()); }

 private:
  RuntimeFolder folder_;
  std::string sessionAddress_;
  xdrive::Process session_;
  std::unique_ptr<xdrive::Process> launcher_;
  std::string accessibilityAddress_;
};

// The environment of a program that finds its buses only where a test puts
// them: nothing of the test's own session leaks in.
std::vector<std::string> isolated(const RuntimeFolder& folder) {
  return {folder.entry(), "DBUS_SESSION_BUS_ADDRESS", "AT_SPI_BUS_ADDRESS", "NO_AT_BRIDGE", "WAYLAND_DISPLAY",
          "GTK_MODULES"};
}

std::vector<std::string> with(std::vector<std::string> environment, const std::vector<std::string>& more) {
  environment.insert(environment.end(), more.begin(), more.end());
  return environment;
}

// The program on an X server of its own.
struct Program {
  explicit Program(const std::vector<std::string>& environment, const std::string& property = "",
                   std::chrono::milliseconds paintLimit = 60s)
      : server(), screen(std::make_unique<xdrive::Screen>(server.display())) {
    if (!property.empty()) setRootProperty(property);
    program = std::make_unique<xdrive::Process>(std::vector<std::string>{NEWTON_FRACTAL_EXECUTABLE},
                                                server.display(), environment);
    window = screen->waitForWindow("Form1", 60s);
    // Until the form is on the screen a program that waits on a bus uses
    // no CPU, as an idle one does; so its paint is awaited on the screen.
    if (!support::awaitPaintedForm(*screen, window, paintLimit))
      throw std::runtime_error("the program did not paint its form");
  }

  void setRootProperty(const std::string& address) {
    Display* display = screen->display();
    XChangeProperty(display, DefaultRootWindow(display), XInternAtom(display, "AT_SPI_BUS", False), XA_STRING, 8,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(address.data()),
                    static_cast<int>(address.size()));
    XSync(display, False);
  }

  // How many pixels of the paint box differ from the oracle's picture.
  long wrongPixels() {
    const ui::TSize size = screen->clientSize(window);
    const xdrive::Image expected = oracle::expectedPicture(size);
    const xdrive::Image shown = screen->grabClient(window, layout::visiblePaintBox(size));
    long wrong = 0;
    for (std::size_t i = 0; i < shown.pixels.size(); ++i) wrong += shown.pixels[i] != expected.pixels[i];
    return wrong;
  }

  // Pressed as a person does, with the mouse; drawn exactly. The picture
  // is awaited on the screen, not inferred from the program's CPU: under
  // load a program may not have taken the press yet (the X server not yet
  // having turned it into events, or the program not yet scheduled) a
  // tenth of a second and more after it, using no CPU, as an idle one does.
  void pressAndCheckPicture() {
    ASSERT_TRUE(program->waitUntilIdle());
    ASSERT_GT(wrongPixels(), 0) << "the picture is there before the press";
    screen->clickIn(window, layout::designedLayout().button);
    const auto deadline = Clock::now() + 60s;
    long wrong = 0;
    while ((wrong = wrongPixels()) != 0 && Clock::now() < deadline) std::this_thread::sleep_for(50ms);
    EXPECT_EQ(wrong, 0) << "pixels of the paint box that are not the picture's a minute after the press";
    ASSERT_TRUE(program->waitUntilIdle());
  }

  // Closed from the window manager's close box: it ends with 0 and has said nothing.
  void closeAndCheckSilentExit() {
    screen->requestClose(window);
    EXPECT_EQ(program->waitForExit(30s), 0);
    EXPECT_EQ(program->errorOutput(), "");
  }

  xdrive::VirtualServer server;
  std::unique_ptr<xdrive::Screen> screen;
  std::unique_ptr<xdrive::Process> program;
  Window window = 0;
};

// ---- An AT-SPI client: libatspi in this process --------------------------

struct Unref {
  void operator()(gpointer object) const { g_object_unref(object); }
};
template <class T>
using Ref = std::unique_ptr<T, Unref>;

std::string text(gchar* owned) {
  std::string copy = owned ? owned : "";
  g_free(owned);
  return copy;
}

std::string nameOf(AtspiAccessible* accessible) { return text(atspi_accessible_get_name(accessible, nullptr)); }
AtspiRole roleOf(AtspiAccessible* accessible) { return atspi_accessible_get_role(accessible, nullptr); }
bool hasState(AtspiAccessible* accessible, AtspiStateType state) {
  Ref<AtspiStateSet> states(atspi_accessible_get_state_set(accessible));
  return atspi_state_set_contains(states.get(), state);
}
std::vector<Ref<AtspiAccessible>> childrenOf(AtspiAccessible* accessible) {
  std::vector<Ref<AtspiAccessible>> children;
  const gint count = atspi_accessible_get_child_count(accessible, nullptr);
  for (gint i = 0; i < count; ++i) children.emplace_back(atspi_accessible_get_child_at_index(accessible, i, nullptr));
  return children;
}
TRect extentsOf(AtspiAccessible* accessible) {
  AtspiComponent* component = atspi_accessible_get_component_iface(accessible);
  if (!component) return {};
  AtspiRect* rect = atspi_component_get_extents(component, ATSPI_COORD_TYPE_SCREEN, nullptr);
  g_object_unref(component);
  if (!rect) return {};
  const TRect extents{rect->x, rect->y, rect->x + rect->width, rect->y + rect->height};
  g_free(rect);
  return extents;
}

// Runs this process's GLib context (where libatspi's events arrive) until
// `done` or the time is up.
template <class Done>
bool runUntil(Done done, std::chrono::milliseconds timeout = 20s) {
  const auto deadline = Clock::now() + timeout;
  while (!done()) {
    if (Clock::now() > deadline) return false;
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

// The applications on the bus that have this process's id (the same
// program started twice has its own each time).
Ref<AtspiAccessible> applicationOf(pid_t pid) {
  Ref<AtspiAccessible> desktop(atspi_get_desktop(0));
  for (auto& application : childrenOf(desktop.get()))
    if (atspi_accessible_get_process_id(application.get(), nullptr) == static_cast<guint>(pid))
      return std::move(application);
  return nullptr;
}

// Events of some kinds, recorded as they come.
class EventRecorder {
 public:
  explicit EventRecorder(std::initializer_list<const char*> types)
      : listener_(atspi_event_listener_new(record, this, nullptr)) {
    for (const char* type : types) atspi_event_listener_register(listener_.get(), type, nullptr);
    types_.assign(types.begin(), types.end());
  }
  ~EventRecorder() {
    for (const std::string& type : types_) atspi_event_listener_deregister(listener_.get(), type.c_str(), nullptr);
  }
  struct Event {
    std::string type;
    std::string source;  // the name of the object it is about
    int detail;
  };
  const std::vector<Event>& events() const { return events_; }
  bool has(const std::string& type, const std::string& source, int detail) const {
    for (const Event& event : events_)
      if (event.type == type && event.source == source && event.detail == detail) return true;
    return false;
  }

 private:
  static void record(AtspiEvent* event, void* self) {
    static_cast<EventRecorder*>(self)->events_.push_back(
        {event->type, event->source ? nameOf(event->source) : "", event->detail1});
    g_boxed_free(ATSPI_TYPE_EVENT, event);
  }
  Ref<AtspiEventListener> listener_;
  std::vector<std::string> types_;
  std::vector<Event> events_;
};

// The buses the tree tests share, and the client on them.
class AccessibilityTree : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The client's warnings about programs gone from the bus, each test's among them.
    g_log_set_handler("dbind", static_cast<GLogLevelFlags>(G_LOG_LEVEL_WARNING | G_LOG_LEVEL_MESSAGE),
                      [](const gchar*, GLogLevelFlags, const gchar*, gpointer) {}, nullptr);
    session_ = new AccessibilitySession;
    setenv("AT_SPI_BUS_ADDRESS", session_->accessibilityAddress().c_str(), 1);
    setenv("DBUS_SESSION_BUS_ADDRESS", session_->sessionAddress().c_str(), 1);
    unsetenv("NO_AT_BRIDGE");
    ASSERT_EQ(atspi_init(), 0);
  }
  static void TearDownTestSuite() {
    delete session_;
    session_ = nullptr;
  }
  // A program that finds the accessibility bus through the session bus, as on a desktop.
  static std::vector<std::string> desktopEnvironment(const RuntimeFolder& folder) {
    return with(isolated(folder), {"DBUS_SESSION_BUS_ADDRESS=" + session_->sessionAddress()});
  }
  static Ref<AtspiAccessible> waitForApplication(pid_t pid) {
    Ref<AtspiAccessible> application;
    runUntil([&] { return static_cast<bool>(application = applicationOf(pid)); }, 30s);
    return application;
  }

  static AccessibilitySession* session_;
};
AccessibilitySession* AccessibilityTree::session_ = nullptr;

TEST_F(AccessibilityTree, ShowsTheFormItsButtonAndThePictureWhereTheyAre) {
  RuntimeFolder folder;
  Program program(desktopEnvironment(folder));
  ASSERT_TRUE(program.program->waitUntilIdle());
  Ref<AtspiAccessible> application = waitForApplication(program.program->pid());
  ASSERT_TRUE(application) << "the program is not on the accessibility bus";

  EXPECT_EQ(nameOf(application.get()), "newton-fractal");
  EXPECT_EQ(roleOf(application.get()), ATSPI_ROLE_APPLICATION);
  EXPECT_EQ(text(atspi_accessible_get_toolkit_name(application.get(), nullptr)), "FLTK");
  const std::string version = text(atspi_accessible_get_toolkit_version(application.get(), nullptr));
  EXPECT_TRUE(version.rfind("1.3.", 0) == 0 || version.rfind("1.4.", 0) == 0) << version;

  auto frames = childrenOf(application.get());
  ASSERT_EQ(frames.size(), 1u);
  AtspiAccessible* frame = frames[0].get();
  EXPECT_EQ(nameOf(frame), "Form1");
  EXPECT_EQ(roleOf(frame), ATSPI_ROLE_FRAME);
  const TRect client = program.screen->clientArea(program.window);
  EXPECT_EQ(extentsOf(frame), client);
  EXPECT_TRUE(hasState(frame, ATSPI_STATE_SHOWING));

  auto controls = childrenOf(frame);
  ASSERT_EQ(controls.size(), 2u);
  const layout::FormLayout& layout = layout::designedLayout();
  const auto onScreen = [&](const TRect& area) {
    return TRect{client.left + area.left, client.top + area.top, client.left + area.right,
                 client.top + area.bottom};
  };
  struct Expected {
    AtspiRole role;
    const char* name;
    TRect extents;
    std::vector<AtspiStateType> states;
  };
  const Expected expected[] = {
      {ATSPI_ROLE_PUSH_BUTTON, kButtonCaption, onScreen(layout.button),
       {ATSPI_STATE_ENABLED, ATSPI_STATE_SENSITIVE, ATSPI_STATE_FOCUSABLE, ATSPI_STATE_SHOWING, ATSPI_STATE_VISIBLE}},
      {ATSPI_ROLE_IMAGE, kPictureName, onScreen(layout.paintBox),
       {ATSPI_STATE_ENABLED, ATSPI_STATE_SHOWING, ATSPI_STATE_VISIBLE}},
  };
  for (const Expected& want : expected) {
    SCOPED_TRACE(want.name);
    const auto found = std::find_if(controls.begin(), controls.end(),
                                    [&](const Ref<AtspiAccessible>& control) { return roleOf(control.get()) == want.role; });
    ASSERT_NE(found, controls.end());
    AtspiAccessible* control = found->get();
    EXPECT_EQ(nameOf(control), want.name);
    EXPECT_EQ(extentsOf(control), want.extents);
    for (const AtspiStateType state : want.states) EXPECT_TRUE(hasState(control, state)) << state;
    EXPECT_FALSE(hasState(control, ATSPI_STATE_BUSY));
    Ref<AtspiAccessible> parent(atspi_accessible_get_parent(control, nullptr));
    EXPECT_EQ(nameOf(parent.get()), "Form1");
  }
  // The button's one action; the picture has none and says what it shows.
  const auto button = std::find_if(controls.begin(), controls.end(), [](const Ref<AtspiAccessible>& control) {
    return roleOf(control.get()) == ATSPI_ROLE_PUSH_BUTTON;
  });
  Ref<AtspiAction> action(atspi_accessible_get_action_iface(button->get()));
  ASSERT_TRUE(action);
  ASSERT_EQ(atspi_action_get_n_actions(action.get(), nullptr), 1);
  EXPECT_EQ(text(atspi_action_get_action_name(action.get(), 0, nullptr)), "click");
  program.closeAndCheckSilentExit();
}

// The button of the program's tree.
Ref<AtspiAccessible> buttonOf(AtspiAccessible* application) {
  for (auto& frame : childrenOf(application))
    for (auto& control : childrenOf(frame.get()))
      if (roleOf(control.get()) == ATSPI_ROLE_PUSH_BUTTON) return std::move(control);
  return nullptr;
}

// `click`, called as a reader calls it, with a question about the button
// right behind it: both are answered before the drawing starts (the replies
// come before the picture's busy state, on the same connection), then the
// exact picture is drawn, the picture busy meanwhile. The two calls reach
// the program while it is stopped, so that it reads them together: a click
// run inside its call would draw before the question is answered.
TEST_F(AccessibilityTree, ClickIsAnsweredAtOnceThenDrawsThePicture) {
  RuntimeFolder folder;
  Program program(desktopEnvironment(folder));
  ASSERT_TRUE(program.program->waitUntilIdle());
  Ref<AtspiAccessible> application = waitForApplication(program.program->pid());
  ASSERT_TRUE(application);
  Ref<AtspiAccessible> button = buttonOf(application.get());
  ASSERT_TRUE(button);
  EXPECT_GT(program.wrongPixels(), 0) << "the picture is there before any press";

  // The bridge tells busy changes once a client has asked for them.
  EventRecorder busy({"object:state-changed:busy"});
  runUntil([] { return false; }, 300ms);

  // The call on a connection of this test's own, every message kept in order.
  Connection bus = connect(session_->accessibilityAddress());
  ASSERT_TRUE(bus);
  const std::string owner = ATSPI_OBJECT(button.get())->app->bus_name;
  const std::string rule =
      "type='signal',interface='org.a11y.atspi.Event.Object',member='StateChanged',sender='" + owner + "'";
  dbus_bus_add_match(bus.get(), rule.c_str(), nullptr);
  dbus_connection_flush(bus.get());
  Message call(dbus_message_new_method_call(owner.c_str(), ATSPI_OBJECT(button.get())->path,
                                            "org.a11y.atspi.Action", "DoAction"));
  dbus_int32_t index = 0;
  dbus_message_append_args(call.get(), DBUS_TYPE_INT32, &index, DBUS_TYPE_INVALID);
  Message question(dbus_message_new_method_call(owner.c_str(), ATSPI_OBJECT(button.get())->path,
                                                "org.a11y.atspi.Accessible", "GetState"));
  dbus_uint32_t serial = 0, questionSerial = 0;
  ASSERT_EQ(kill(program.program->pid(), SIGSTOP), 0);
  const auto sent = Clock::now();
  ASSERT_TRUE(dbus_connection_send(bus.get(), call.get(), &serial));
  ASSERT_TRUE(dbus_connection_send(bus.get(), question.get(), &questionSerial));
  dbus_connection_flush(bus.get());
  std::this_thread::sleep_for(300ms);  // the bus hands both on
  ASSERT_EQ(kill(program.program->pid(), SIGCONT), 0);
  std::vector<std::string> order;  // "reply", "state", "busy 1", "busy 0"
  const auto deadline = Clock::now() + 60s;
  while (Clock::now() < deadline && (order.empty() || order.back() != "busy 0")) {
    dbus_connection_read_write(bus.get(), 100);
    while (DBusMessage* raw = dbus_connection_pop_message(bus.get())) {
      Message message(raw);
      if (dbus_message_get_reply_serial(raw) == serial) {
        dbus_bool_t done = FALSE;
        EXPECT_TRUE(dbus_message_get_args(raw, nullptr, DBUS_TYPE_BOOLEAN, &done, DBUS_TYPE_INVALID));
        EXPECT_TRUE(done);
        order.push_back("reply");
        std::printf("click answered %.1f ms after it was sent (300 ms of them stopped)\n",
                    std::chrono::duration<double, std::milli>(Clock::now() - sent).count());
      } else if (dbus_message_get_reply_serial(raw) == questionSerial) {
        order.push_back("state");
      } else if (dbus_message_is_signal(raw, "org.a11y.atspi.Event.Object", "StateChanged")) {
        const char* kind = nullptr;
        dbus_int32_t detail = 0;
        DBusMessageIter arguments;
        dbus_message_iter_init(raw, &arguments);
        dbus_message_iter_get_basic(&arguments, &kind);
        dbus_message_iter_next(&arguments);
        dbus_message_iter_get_basic(&arguments, &detail);
        if (kind && std::strcmp(kind, "busy") == 0) order.push_back("busy " + std::to_string(detail));
      }
    }
  }
  EXPECT_EQ(order, (std::vector<std::string>{"reply", "state", "busy 1", "busy 0"}));
  ASSERT_TRUE(program.program->waitUntilIdle());
  EXPECT_EQ(program.wrongPixels(), 0);
  // The client's own listener heard it too, about the picture.
  EXPECT_TRUE(runUntil([&] { return busy.has("object:state-changed:busy", kPictureName, 0); }));
  EXPECT_TRUE(busy.has("object:state-changed:busy", kPictureName, 1));
  program.closeAndCheckSilentExit();
}

// The window given the keyboard activates the frame and focuses the button.
TEST_F(AccessibilityTree, FocusReachesTheButtonWithItsEvents) {
  RuntimeFolder folder;
  Program program(desktopEnvironment(folder));
  ASSERT_TRUE(program.program->waitUntilIdle());
  Ref<AtspiAccessible> application = waitForApplication(program.program->pid());
  ASSERT_TRUE(application);
  Ref<AtspiAccessible> button = buttonOf(application.get());
  ASSERT_TRUE(button);
  EXPECT_FALSE(hasState(button.get(), ATSPI_STATE_FOCUSED));
  EventRecorder events({"object:state-changed:focused", "window:activate", "window:deactivate"});
  runUntil([] { return false; }, 300ms);

  program.screen->focus(program.window);
  EXPECT_TRUE(runUntil([&] { return events.has("object:state-changed:focused", kButtonCaption, 1); }));
  EXPECT_TRUE(runUntil([&] { return events.has("window:activate", "Form1", 0); }));
  EXPECT_TRUE(hasState(button.get(), ATSPI_STATE_FOCUSED));

  // The keyboard leaves for another window.
  Display* display = program.screen->display();
  const Window other = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 10, 10, 0, 0, 0);
  XMapWindow(display, other);
  XSync(display, False);
  std::this_thread::sleep_for(100ms);
  XSetInputFocus(display, other, RevertToNone, CurrentTime);
  XSync(display, False);
  EXPECT_TRUE(runUntil([&] { return events.has("object:state-changed:focused", kButtonCaption, 0); }));
  EXPECT_TRUE(runUntil([&] { return events.has("window:deactivate", "Form1", 0); }));
  XDestroyWindow(display, other);
  XSync(display, False);
  program.closeAndCheckSilentExit();
}

// The bus found by each of the ways a desktop names it.
TEST_F(AccessibilityTree, FindsTheBusEachWayItIsNamed) {
  struct Way {
    const char* name;
    bool property;  // the root window's AT_SPI_BUS
    std::vector<std::string> environment;
  };
  const Way ways[] = {
      {"AT_SPI_BUS_ADDRESS", false, {"AT_SPI_BUS_ADDRESS=" + session_->accessibilityAddress()}},
      {"the root window's AT_SPI_BUS", true, {}},
      {"org.a11y.Bus on the session bus", false, {"DBUS_SESSION_BUS_ADDRESS=" + session_->sessionAddress()}},
      {"the session bus at the runtime folder's socket", false, {}},
  };
  for (const Way& way : ways) {
    SCOPED_TRACE(way.name);
    RuntimeFolder folder;
    std::vector<std::string> environment = with(isolated(folder), way.environment);
    if (std::string(way.name).find("socket") != std::string::npos)
      environment.front() = session_->folder().entry();  // the session's own folder, with its bus socket
    Program program(environment, way.property ? session_->accessibilityAddress() : "");
    ASSERT_TRUE(program.program->waitUntilIdle());
    EXPECT_TRUE(waitForApplication(program.program->pid())) << "not on the accessibility bus";
    program.pressAndCheckPicture();
    program.closeAndCheckSilentExit();
  }
}

// NO_AT_BRIDGE keeps the program off a bus that is there.
TEST_F(AccessibilityTree, NoAtBridgeKeepsTheProgramOff) {
  RuntimeFolder folder;
  Program program(with(desktopEnvironment(folder), {"NO_AT_BRIDGE=1"}));
  program.pressAndCheckPicture();
  runUntil([] { return false; }, 500ms);
  EXPECT_FALSE(applicationOf(program.program->pid()));
  program.closeAndCheckSilentExit();
  EXPECT_EQ(folder.processes(), std::vector<pid_t>{});
}

// A bus that completes the authentication and then answers nothing, not
// even the Hello that every client sends first.
class SilentBus {
 public:
  explicit SilentBus(const std::string& path) : address_("unix:path=" + path) {
    listener_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un name{};
    name.sun_family = AF_UNIX;
    std::strncpy(name.sun_path, path.c_str(), sizeof name.sun_path - 1);
    if (listener_ < 0 || bind(listener_, reinterpret_cast<const sockaddr*>(&name), sizeof name) != 0 ||
        listen(listener_, 8) != 0)
      throw std::runtime_error("cannot listen at " + path);
    server_ = std::thread([this] { serve(); });
  }
  ~SilentBus() {
    shutdown(listener_, SHUT_RDWR);
    server_.join();
    close(listener_);
    for (const int client : clients_) close(client);
  }
  SilentBus(const SilentBus&) = delete;
  SilentBus& operator=(const SilentBus&) = delete;
  const std::string& address() const { return address_; }

 private:
  // A client's handshake, a line at a time after the credentials' NUL byte:
  // AUTH is accepted, unix fds agreed to, and after BEGIN nothing is read.
  void serve() {
    for (int client; (client = accept(listener_, nullptr, nullptr)) >= 0;) {
      clients_.push_back(client);
      std::string received;
      char buffer[256];
      bool begun = false;
      for (ssize_t got; !begun && (got = read(client, buffer, sizeof buffer)) > 0;) {
        received.append(buffer, static_cast<std::size_t>(got));
        for (std::size_t end; !begun && (end = received.find("\r\n")) != std::string::npos;) {
          const std::string line = received.substr(0, end);
          received.erase(0, end + 2);
          const std::string answer = line.find("AUTH") != std::string::npos ? "OK 0123456789abcdef0123456789abcdef\r\n"
                                     : line.rfind("NEGOTIATE_UNIX_FD", 0) == 0 ? "AGREE_UNIX_FD\r\n"
                                                                                 : "";
          if (!answer.empty() && write(client, answer.data(), answer.size()) < 0) break;
          begun = line.rfind("BEGIN", 0) == 0;
        }
      }
    }
  }

  std::string address_;
  int listener_ = -1;
  std::vector<int> clients_;
  std::thread server_;
};

// Where no accessibility bus is in use the program starts, draws and ends as
// before, says nothing and leaves nothing running: no bus is launched, on
// the session bus (which could start one) or by libdbus (dbus-launch). A
// session bus that takes connections but never answers, in the handshake
// (its daemon stopped) or after it, holds the window back no longer than a
// call's short wait: not libdbus's own 25 s, nor for ever.
TEST(WithoutAccessibilityBus, TheProgramGoesOnSilentlyAndLeavesNothingBehind) {
  enum class SessionBus { Absent, Answering, Stopped, Silent };
  struct Case {
    const char* name;
    SessionBus sessionBus;
    std::vector<std::string> environment;
    std::string property;
  };
  const Case cases[] = {
      {"no bus at all", SessionBus::Absent, {}, ""},
      {"a session bus, no accessibility bus", SessionBus::Answering, {}, ""},
      {"a session bus that never answers", SessionBus::Stopped, {}, ""},
      {"a session bus that never answers the Hello", SessionBus::Silent, {}, ""},
      {"NO_AT_BRIDGE=1", SessionBus::Absent, {"NO_AT_BRIDGE=1"}, ""},
      {"a stale AT_SPI_BUS property", SessionBus::Absent, {}, "unix:path=/nonexistent/nf-a11y-gone/bus,guid=0123456789abcdef0123456789abcdef"},
      {"a stale AT_SPI_BUS_ADDRESS", SessionBus::Absent, {"AT_SPI_BUS_ADDRESS=unix:path=/nonexistent/nf-a11y-gone/bus"}, ""},
  };
  for (const Case& one : cases) {
    SCOPED_TRACE(one.name);
    RuntimeFolder folder;
    std::vector<std::string> environment = with(isolated(folder), one.environment);
    std::unique_ptr<xdrive::Process> session;
    std::unique_ptr<SilentBus> silent;
    if (one.sessionBus == SessionBus::Silent) {
      silent = std::make_unique<SilentBus>(folder.path() + "/bus");
      environment.push_back("DBUS_SESSION_BUS_ADDRESS=" + silent->address());
    } else if (one.sessionBus != SessionBus::Absent) {
      const std::string address = "unix:path=" + folder.path() + "/bus";
      session = std::make_unique<xdrive::Process>(
          std::vector<std::string>{"dbus-daemon", "--session", "--nofork", "--nopidfile", "--address=" + address}, "",
          std::vector<std::string>{folder.entry()});
      const auto deadline = Clock::now() + 30s;
      while (!connect(address) && Clock::now() < deadline) std::this_thread::sleep_for(20ms);
      environment.push_back("DBUS_SESSION_BUS_ADDRESS=" + address);
      if (one.sessionBus == SessionBus::Stopped) {
        ASSERT_EQ(kill(session->pid(), SIGSTOP), 0);
      }
    }
    try {
      const bool mute = one.sessionBus == SessionBus::Stopped || one.sessionBus == SessionBus::Silent;
      Program program(environment, one.property, mute ? 10s : 60s);
      program.pressAndCheckPicture();
      program.closeAndCheckSilentExit();
    } catch (const std::exception& failure) {
      ADD_FAILURE() << failure.what();
    }
    if (one.sessionBus == SessionBus::Stopped) kill(session->pid(), SIGCONT);
    std::this_thread::sleep_for(200ms);
    std::vector<pid_t> left = folder.processes();
    if (session) std::erase(left, session->pid());
    EXPECT_EQ(left, std::vector<pid_t>{}) << "left running";
  }
}

// Both buses go away while the program runs: it goes on, drawing, idle
// between presses, and ends silently.
TEST(WithoutAccessibilityBus, TheProgramOutlivesItsBuses) {
  AccessibilitySession session;
  RuntimeFolder folder;  // the program's own: ending the buses' processes leaves it alone
  Program program(with(isolated(folder), {"DBUS_SESSION_BUS_ADDRESS=" + session.sessionAddress()}));
  ASSERT_TRUE(program.program->waitUntilIdle());
  Connection bus = connect(session.accessibilityAddress());
  ASSERT_TRUE(bus);
  const auto deadline = Clock::now() + 30s;
  bool registered = false;
  while (!registered && Clock::now() < deadline) {
    registered = dbus_bus_name_has_owner(bus.get(), "org.a11y.atspi.Registry", nullptr);
    std::this_thread::sleep_for(50ms);
  }
  ASSERT_TRUE(registered);
  std::this_thread::sleep_for(500ms);
  bus.reset();
  session.end();
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(program.program->waitForExit(0ms), -1) << "the program ended with its buses";
  ASSERT_TRUE(program.program->waitUntilIdle(10s)) << "the program is busy without its buses";
  program.pressAndCheckPicture();
  program.closeAndCheckSilentExit();
}

}  // namespace
