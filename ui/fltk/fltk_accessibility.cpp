#include "ui/fltk/fltk_accessibility.h"

#include <FL/Fl.H>
#include <FL/x.H>
#include <atk-bridge.h>
#include <atk/atk.h>
#include <poll.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "resources/program_name.h"

// GObject's type macros cast in ways that -Wpedantic and -Wextra question.
#pragma GCC diagnostic ignored "-Wpedantic"
#pragma GCC diagnostic ignored "-Wcast-function-type"

namespace ui::fltk::accessibility {
namespace {

enum class Kind { Frame, Button, Picture };

// What a window said it holds, kept from the start; the ATK objects are made
// from it when the bridge starts.
struct Node {
  Node(Kind kind_, std::string name_, Fl_Widget* widget_) : kind(kind_), name(std::move(name_)), widget(widget_) {}
  Kind kind;
  std::string name;
  Fl_Widget* widget;  // null once the window has gone
  AtkObject* object = nullptr;
  std::vector<Node*> children;  // a frame's controls
  Node* parent = nullptr;
  bool busy = false;
  // The states last told, to tell changes only.
  bool showing = false;
  bool focused = false;
  bool active = false;
};

struct Registry {
  std::vector<std::unique_ptr<Node>> nodes;
  std::vector<Node*> frames;
  AtkObject* root = nullptr;
  bool started = false;
  std::vector<GPollFD> fds;
  std::map<int, int> watched;  // descriptor -> the toolkit's events on it
};

// Never destroyed: the forms, and their windows, go after the statics of
// this file, at exit.
Registry& registry() {
  static Registry* const instance = new Registry;
  return *instance;
}

Node* frameOf(Fl_Window& window) {
  for (Node* frame : registry().frames)
    if (frame->widget == &window) return frame;
  return nullptr;
}

// ---- The ATK objects -------------------------------------------------------

struct NfAccessible {
  AtkObject parent;
  Node* node;
};
struct NfAccessibleClass {
  AtkObjectClass parent_class;
};
using NfFrame = NfAccessible;
using NfFrameClass = NfAccessibleClass;
using NfButton = NfAccessible;
using NfButtonClass = NfAccessibleClass;
using NfPicture = NfAccessible;
using NfPictureClass = NfAccessibleClass;
using NfApplication = NfAccessible;
using NfApplicationClass = NfAccessibleClass;

Node* nodeOf(gpointer object) { return reinterpret_cast<NfAccessible*>(object)->node; }

// Where the window's client area is on the screen.
bool windowOrigin(Fl_Window& window, int& x, int& y) {
  if (!fl_display || !window.shown()) return false;
  Window child = 0;
  return XTranslateCoordinates(fl_display, fl_xid(&window), DefaultRootWindow(fl_display), 0, 0, &x, &y, &child);
}

bool windowActive(const Node* frame) {
  Fl_Widget* focus = Fl::focus();
  return frame && frame->widget && focus && focus->top_window() == frame->widget;
}

bool showing(const Node* node) { return node->widget && node->widget->visible_r(); }
bool focused(const Node* node) {
  return node->kind == Kind::Button && node->widget && Fl::focus() == node->widget && windowActive(node->parent);
}

gint nChildren(AtkObject* object) { return static_cast<gint>(nodeOf(object)->children.size()); }

AtkObject* refChild(AtkObject* object, gint index) {
  Node* node = nodeOf(object);
  if (index < 0 || index >= static_cast<gint>(node->children.size())) return nullptr;
  return ATK_OBJECT(g_object_ref(node->children[static_cast<std::size_t>(index)]->object));
}

gint indexInParent(AtkObject* object) {
  Node* node = nodeOf(object);
  const std::vector<Node*>& siblings = node->parent ? node->parent->children : registry().frames;
  const auto found = std::find(siblings.begin(), siblings.end(), node);
  return found == siblings.end() ? -1 : static_cast<gint>(found - siblings.begin());
}

AtkStateSet* refStateSet(AtkObject* object) {
  AtkStateSet* states = ATK_OBJECT_CLASS(g_type_class_peek(ATK_TYPE_OBJECT))->ref_state_set(object);
  Node* node = nodeOf(object);
  if (!node->widget) {
    atk_state_set_add_state(states, ATK_STATE_DEFUNCT);
    return states;
  }
  if (node->widget->active_r()) {
    atk_state_set_add_state(states, ATK_STATE_ENABLED);
    atk_state_set_add_state(states, ATK_STATE_SENSITIVE);
  }
  if (node->widget->visible()) atk_state_set_add_state(states, ATK_STATE_VISIBLE);
  if (showing(node)) atk_state_set_add_state(states, ATK_STATE_SHOWING);
  switch (node->kind) {
    case Kind::Frame:
      atk_state_set_add_state(states, ATK_STATE_RESIZABLE);
      if (windowActive(node)) atk_state_set_add_state(states, ATK_STATE_ACTIVE);
      break;
    case Kind::Button:
      atk_state_set_add_state(states, ATK_STATE_FOCUSABLE);
      if (focused(node)) atk_state_set_add_state(states, ATK_STATE_FOCUSED);
      break;
    case Kind::Picture:
      if (node->busy) atk_state_set_add_state(states, ATK_STATE_BUSY);
      break;
  }
  return states;
}

void getExtents(AtkComponent* component, gint* x, gint* y, gint* width, gint* height, AtkCoordType type) {
  *x = *y = *width = *height = -1;
  Node* node = nodeOf(component);
  if (!node->widget) return;
  Fl_Window* window = node->kind == Kind::Frame ? node->widget->as_window() : node->widget->window();
  int left = 0, top = 0;
  if (type == ATK_XY_SCREEN && (!window || !windowOrigin(*window, left, top))) return;
  // A control's place in its window is also its place in its frame.
  if (node->kind != Kind::Frame) {
    left += node->widget->x();
    top += node->widget->y();
  }
  *x = left;
  *y = top;
  *width = node->widget->w();
  *height = node->widget->h();
}

AtkLayer getLayer(AtkComponent* component) {
  return nodeOf(component)->kind == Kind::Frame ? ATK_LAYER_WINDOW : ATK_LAYER_WIDGET;
}

gboolean grabFocus(AtkComponent* component) {
  Node* node = nodeOf(component);
  if (node->kind != Kind::Button || !node->widget) return FALSE;
  return node->widget->take_focus() ? TRUE : FALSE;
}

void componentInit(AtkComponentIface* iface) {
  iface->get_extents = getExtents;
  iface->get_layer = getLayer;
  iface->grab_focus = grabFocus;
}

// A press as the mouse makes it: the button takes the focus, shows
// pressed, is released and runs its handler. It runs from the toolkit's
// loop, after the D-Bus call that asked for it has been answered: the
// handler draws, and holds the loop meanwhile.
void press(void* data) {
  Node* node = static_cast<Node*>(data);
  if (!node->widget || !node->widget->active_r() || !node->widget->visible_r()) return;
  auto* button = static_cast<Fl_Button*>(node->widget);
  if (Fl::visible_focus()) button->take_focus();
  button->value(1);
  button->redraw();
  Fl::flush();
  button->value(0);
  button->redraw();
  button->do_callback();
}

gboolean doAction(AtkAction* action, gint index) {
  Node* node = nodeOf(action);
  if (index != 0 || !node->widget) return FALSE;
  Fl::add_timeout(0.0, press, node);
  return TRUE;
}
gint nActions(AtkAction*) { return 1; }
const gchar* actionName(AtkAction*, gint index) { return index == 0 ? "click" : nullptr; }
const gchar* actionDescription(AtkAction*, gint index) { return index == 0 ? "Presses the button" : nullptr; }

void actionInit(AtkActionIface* iface) {
  iface->do_action = doAction;
  iface->get_n_actions = nActions;
  iface->get_name = actionName;
  iface->get_localized_name = actionName;
  iface->get_description = actionDescription;
}

const gchar* imageDescription(AtkImage* image) { return nodeOf(image)->name.c_str(); }
void imageSize(AtkImage* image, gint* width, gint* height) {
  Node* node = nodeOf(image);
  *width = node->widget ? node->widget->w() : -1;
  *height = node->widget ? node->widget->h() : -1;
}
void imagePosition(AtkImage* image, gint* x, gint* y, AtkCoordType type) {
  gint width = 0, height = 0;
  getExtents(ATK_COMPONENT(image), x, y, &width, &height, type);
}

void imageInit(AtkImageIface* iface) {
  iface->get_image_description = imageDescription;
  iface->get_image_size = imageSize;
  iface->get_image_position = imagePosition;
}

void windowInit(AtkWindowIface*) {}

G_DEFINE_TYPE_WITH_CODE(NfAccessible, nf_accessible, ATK_TYPE_OBJECT,
                        G_IMPLEMENT_INTERFACE(ATK_TYPE_COMPONENT, componentInit))
void nf_accessible_init(NfAccessible*) {}
void nf_accessible_class_init(NfAccessibleClass* klass) {
  AtkObjectClass* object = ATK_OBJECT_CLASS(klass);
  object->get_n_children = nChildren;
  object->ref_child = refChild;
  object->get_index_in_parent = indexInParent;
  object->ref_state_set = refStateSet;
}

G_DEFINE_TYPE_WITH_CODE(NfFrame, nf_frame, nf_accessible_get_type(),
                        G_IMPLEMENT_INTERFACE(ATK_TYPE_WINDOW, windowInit))
void nf_frame_init(NfFrame*) {}
void nf_frame_class_init(NfFrameClass*) {}

G_DEFINE_TYPE_WITH_CODE(NfButton, nf_button, nf_accessible_get_type(),
                        G_IMPLEMENT_INTERFACE(ATK_TYPE_ACTION, actionInit))
void nf_button_init(NfButton*) {}
void nf_button_class_init(NfButtonClass*) {}

G_DEFINE_TYPE_WITH_CODE(NfPicture, nf_picture, nf_accessible_get_type(),
                        G_IMPLEMENT_INTERFACE(ATK_TYPE_IMAGE, imageInit))
void nf_picture_init(NfPicture*) {}
void nf_picture_class_init(NfPictureClass*) {}

// The application: the root of the program's tree, its frames below.
gint applicationChildren(AtkObject*) { return static_cast<gint>(registry().frames.size()); }
AtkObject* applicationChild(AtkObject*, gint index) {
  const std::vector<Node*>& frames = registry().frames;
  if (index < 0 || index >= static_cast<gint>(frames.size()) || !frames[static_cast<std::size_t>(index)]->object)
    return nullptr;
  return ATK_OBJECT(g_object_ref(frames[static_cast<std::size_t>(index)]->object));
}
gint applicationIndex(AtkObject*) { return -1; }

G_DEFINE_TYPE(NfApplication, nf_application, ATK_TYPE_OBJECT)
void nf_application_init(NfApplication*) {}
void nf_application_class_init(NfApplicationClass* klass) {
  AtkObjectClass* object = ATK_OBJECT_CLASS(klass);
  object->get_n_children = applicationChildren;
  object->ref_child = applicationChild;
  object->get_index_in_parent = applicationIndex;
}

// ---- The toolkit's side of ATK (AtkUtil) ----------------------------------

AtkObject* root() { return registry().root; }
const gchar* toolkitName() { return "FLTK"; }
const gchar* toolkitVersion() {
  static const std::string version = [] {
    const int api = Fl::api_version();  // the library's, not the headers'
    return std::to_string(api / 10000) + "." + std::to_string(api / 100 % 100) + "." + std::to_string(api % 100);
  }();
  return version.c_str();
}

// "Toolkit:Type:signal": an emission hook on that type's signal, the way
// the bridge listens to every object at once.
guint addGlobalEventListener(GSignalEmissionHook listener, const gchar* eventType) {
  gchar** parts = g_strsplit(eventType, ":", 3);
  guint id = 0;
  if (parts[0] && parts[1] && parts[2]) {
    const GType type = g_type_from_name(parts[1]);
    const guint signal = type ? g_signal_lookup(parts[2], type) : 0;
    if (signal) id = static_cast<guint>(g_signal_add_emission_hook(signal, 0, listener, g_strdup(eventType), g_free));
    if (id) g_object_set_data(G_OBJECT(registry().root), ("listener-" + std::to_string(id)).c_str(),
                              GUINT_TO_POINTER(signal));
  }
  g_strfreev(parts);
  return id;
}

void removeGlobalEventListener(guint id) {
  const std::string key = "listener-" + std::to_string(id);
  const guint signal = GPOINTER_TO_UINT(g_object_get_data(G_OBJECT(registry().root), key.c_str()));
  if (!signal) return;
  g_signal_remove_emission_hook(signal, id);
  g_object_set_data(G_OBJECT(registry().root), key.c_str(), nullptr);
}

// ---- GLib's main context inside the toolkit's loop -------------------------

void wake(FL_SOCKET, void*) {}  // the loop wakes; the check below does the work
void wakeOnTime(void*) {}

void tellChanges();

// Runs what is ready in GLib's context, without waiting, then has the
// toolkit wait on the context's descriptors and for its next timeout.
void runContext(void*) {
  Registry& all = registry();
  GMainContext* context = g_main_context_default();
  gint timeout = -1;
  for (int round = 0; round < 16; ++round) {
    if (!g_main_context_acquire(context)) return;
    gint priority = 0;
    g_main_context_prepare(context, &priority);
    gint count = 0;
    while ((count = g_main_context_query(context, priority, &timeout, all.fds.data(),
                                         static_cast<gint>(all.fds.size()))) > static_cast<gint>(all.fds.size()))
      all.fds.resize(static_cast<std::size_t>(count));
    all.fds.resize(static_cast<std::size_t>(count));
    if (count > 0) poll(reinterpret_cast<pollfd*>(all.fds.data()), static_cast<nfds_t>(count), 0);
    const bool ready = g_main_context_check(context, priority, all.fds.data(), count);
    if (ready) g_main_context_dispatch(context);
    g_main_context_release(context);
    if (!ready) break;
  }
  std::map<int, int> wanted;
  for (const GPollFD& fd : all.fds) {
    int when = 0;
    if (fd.events & (G_IO_IN | G_IO_HUP | G_IO_ERR)) when |= FL_READ;
    if (fd.events & G_IO_OUT) when |= FL_WRITE;
    if (fd.events & G_IO_PRI) when |= FL_EXCEPT;
    wanted[fd.fd] |= when;
  }
  for (const auto& [fd, when] : all.watched) {
    const auto kept = wanted.find(fd);
    if (kept == wanted.end() || kept->second != when) Fl::remove_fd(fd);
  }
  for (const auto& [fd, when] : wanted) {
    const auto had = all.watched.find(fd);
    if (had == all.watched.end() || had->second != when) Fl::add_fd(fd, when, wake);
  }
  all.watched = std::move(wanted);
  Fl::remove_timeout(wakeOnTime);
  if (timeout >= 0) Fl::add_timeout(timeout / 1000.0, wakeOnTime);
  tellChanges();
}

void notify(Node* node, AtkStateType state, bool& told, bool now) {
  if (told == now) return;
  told = now;
  atk_object_notify_state_change(node->object, state, now);
}

// What the toolkit changed since the last look: a window shown or hidden,
// activated or left, the focus moved.
void tellChanges() {
  for (Node* frame : registry().frames) {
    if (!frame->object) continue;
    const bool wasActive = frame->active;
    notify(frame, ATK_STATE_SHOWING, frame->showing, showing(frame));
    for (Node* control : frame->children) notify(control, ATK_STATE_SHOWING, control->showing, showing(control));
    const bool active = windowActive(frame);
    if (active != wasActive) {
      notify(frame, ATK_STATE_ACTIVE, frame->active, active);
      g_signal_emit_by_name(frame->object, active ? "activate" : "deactivate");
    }
    for (Node* control : frame->children) {
      if (control->kind != Kind::Button) continue;
      const bool now = focused(control);
      if (now == control->focused) continue;
      notify(control, ATK_STATE_FOCUSED, control->focused, now);
      G_GNUC_BEGIN_IGNORE_DEPRECATIONS
      if (now) atk_focus_tracker_notify(control->object);
      G_GNUC_END_IGNORE_DEPRECATIONS
    }
  }
}

AtkObject* makeObject(Node& node) {
  GType type = nf_frame_get_type();
  AtkRole role = ATK_ROLE_FRAME;
  if (node.kind == Kind::Button) {
    type = nf_button_get_type();
    role = ATK_ROLE_PUSH_BUTTON;
  } else if (node.kind == Kind::Picture) {
    type = nf_picture_get_type();
    role = ATK_ROLE_IMAGE;
  }
  auto* object = static_cast<NfAccessible*>(g_object_new(type, nullptr));
  object->node = &node;
  AtkObject* atk = ATK_OBJECT(object);
  atk_object_set_role(atk, role);
  atk_object_set_name(atk, node.name.c_str());
  atk_object_set_parent(atk, node.parent ? node.parent->object : registry().root);
  node.object = atk;
  return atk;
}

void makeObjects(Node& frame) {
  makeObject(frame);
  for (Node* control : frame.children) makeObject(*control);
}

}  // namespace

void AddWindow(Fl_Window& window) {
  Registry& all = registry();
  auto node = std::make_unique<Node>(Kind::Frame, window.label() ? window.label() : "", &window);
  all.frames.push_back(node.get());
  all.nodes.push_back(std::move(node));
  if (all.started) {
    makeObjects(*all.frames.back());
    g_signal_emit_by_name(all.root, "children-changed::add", static_cast<gint>(all.frames.size() - 1),
                          all.frames.back()->object);
  }
}

namespace {
void addControl(Fl_Window& window, Fl_Widget& widget, Kind kind, const std::string& name) {
  Node* frame = frameOf(window);
  if (!frame) return;
  auto node = std::make_unique<Node>(kind, name, &widget);
  node->parent = frame;
  frame->children.push_back(node.get());
  if (registry().started) {
    makeObject(*node);
    g_signal_emit_by_name(frame->object, "children-changed::add", static_cast<gint>(frame->children.size() - 1),
                          node->object);
  }
  registry().nodes.push_back(std::move(node));
}
}  // namespace

void AddButton(Fl_Window& window, Fl_Button& button, const std::string& name) {
  addControl(window, button, Kind::Button, name);
}

void AddPicture(Fl_Window& window, Fl_Widget& picture, const std::string& name) {
  addControl(window, picture, Kind::Picture, name);
}

void RemoveWindow(Fl_Window& window) {
  Node* frame = frameOf(window);
  if (!frame) return;
  for (Node* control : frame->children) {
    control->widget = nullptr;
    Fl::remove_timeout(press, control);
  }
  frame->widget = nullptr;
  Registry& all = registry();
  const auto place = std::find(all.frames.begin(), all.frames.end(), frame);
  const auto index = static_cast<gint>(place - all.frames.begin());
  all.frames.erase(place);
  if (all.started && frame->object) {
    atk_object_notify_state_change(frame->object, ATK_STATE_DEFUNCT, TRUE);
    g_signal_emit_by_name(all.root, "children-changed::remove", index, frame->object);
  }
}

void WhileBusy(Fl_Window& window, const std::function<void()>& work) {
  Node* frame = frameOf(window);
  std::vector<Node*> pictures;
  if (frame && registry().started)
    for (Node* control : frame->children)
      if (control->kind == Kind::Picture && control->object) pictures.push_back(control);
  for (Node* picture : pictures) {
    picture->busy = true;
    atk_object_notify_state_change(picture->object, ATK_STATE_BUSY, TRUE);
  }
  work();
  for (Node* picture : pictures) {
    picture->busy = false;
    atk_object_notify_state_change(picture->object, ATK_STATE_BUSY, FALSE);
  }
}

void Start() {
  Registry& all = registry();
  static bool asked = false;
  if (asked) return;
  asked = true;
  if (!BusInUse()) return;

  AtkUtilClass* util = ATK_UTIL_CLASS(g_type_class_ref(ATK_TYPE_UTIL));
  util->get_root = root;
  util->get_toolkit_name = toolkitName;
  util->get_toolkit_version = toolkitVersion;
  util->add_global_event_listener = addGlobalEventListener;
  util->remove_global_event_listener = removeGlobalEventListener;
  // The types the bridge names in its listeners exist before it asks.
  g_type_class_unref(g_type_class_ref(ATK_TYPE_OBJECT));
  g_type_ensure(ATK_TYPE_WINDOW);

  all.root = ATK_OBJECT(g_object_new(nf_application_get_type(), nullptr));
  atk_object_set_role(all.root, ATK_ROLE_APPLICATION);
  atk_object_set_name(all.root, resources::kProgramName);
  for (Node* frame : all.frames) makeObjects(*frame);
  all.started = true;

  if (atk_bridge_adaptor_init(nullptr, nullptr) != 0) return;
  Fl::add_check(runContext);
  runContext(nullptr);
}

}  // namespace ui::fltk::accessibility
