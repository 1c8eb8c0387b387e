#include "ui/fltk/wayland_rows.h"

#include <FL/Enumerations.H>

// FLTK 1.3 has no Wayland client: nothing here to build.
#if FL_MAJOR_VERSION == 1 && FL_MINOR_VERSION >= 4
#include <FL/Fl.H>
#include <FL/Fl_Window.H>
#include <FL/fl_draw.H>
#include <FL/platform.H>
#include <cairo.h>
#include <poll.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace ui::fltk::wayland {
namespace {

// The rows of a drawing on their way to the compositor, at most once a
// frame, through libwayland-client on FLTK's own surface: FLTK draws them
// into its picture of the window (a Cairo image, fl_wl_gc()'s target); the
// rows new since the last commit are copied from it into a shared-memory
// buffer of the program's own, which is attached to the window's surface
// with only those rows damaged. Two buffers (a third where neither is
// free yet), each brought up to date with the rows it missed before it is
// written: the compositor may still read the one it shows. Everything of
// it, the frame callback and the buffers' releases, is on an event queue
// of its own, so reading it during a drawing dispatches none of FLTK's
// events: the program takes no input while it draws, and what arrives
// meanwhile waits in FLTK's queue for its event loop.
class RowCommits {
 public:
  void drawn(Fl_Window& window, const TRect& area) {
    if (!connected() || !window.shown()) return;
    pending_ = joined(pending_, area);
    run_ = joined(run_, area);
    readWithoutWaiting();
    using namespace std::chrono;
    if (frame_ && steady_clock::now() - lastCommit_ < kFrameInterval) return;
    commit(window, false);
  }

  void ended(Fl_Window& window) {
    if (!connected() || !window.shown()) return;
    readWithoutWaiting();
    if (!pending_.isEmpty()) commit(window, true);
    if (run_.isEmpty()) return;
    // FLTK's own buffer has none of it yet: its next commit, when the
    // event loop flushes, copies the whole run in from its picture. Rows
    // written straight into the picture are unknown to FLTK, which, where
    // a frame of its own is still due, commits at that frame only what it
    // drew itself: it draws the run's first point again, in its colour.
    redrawThroughFltk(window, run_.left, run_.top);
    window.damage(FL_DAMAGE_CHILD, run_.left, run_.top, run_.width(), run_.height());
    run_ = {};
    // Until the next run FLTK draws and commits on its own: the next run
    // starts from its whole picture.
    for (Buffer& buffer : buffers_)
      if (buffer.buffer) buffer.stale = {0, 0, buffer.width, buffer.height};
  }

 private:
  static constexpr std::chrono::microseconds kFrameInterval{16667};  // where no frame callback comes: 60 Hz
  static constexpr int kMostBuffers = 3;

  struct Buffer {
    wl_buffer* buffer = nullptr;
    unsigned char* data = nullptr;
    std::size_t size = 0;
    int width = 0, height = 0, stride = 0;
    bool busy = false;     // attached, and not yet released by the compositor
    bool retired = false;  // of an older size: destroyed once released
    TRect stale;           // in device pixels: what it lacks of the picture
  };

  static TRect joined(const TRect& a, const TRect& b) {
    if (a.isEmpty()) return b;
    if (b.isEmpty()) return a;
    return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right), std::max(a.bottom, b.bottom)};
  }

  static void redrawThroughFltk(Fl_Window& window, int x, int y) {
    cairo_t* const context = fl_wl_gc();
    cairo_surface_t* const picture = context ? cairo_get_target(context) : nullptr;
    if (!picture || cairo_surface_get_type(picture) != CAIRO_SURFACE_TYPE_IMAGE ||
        cairo_image_surface_get_format(picture) != CAIRO_FORMAT_ARGB32)
      return;
    cairo_surface_flush(picture);
    const unsigned char* const pixels = cairo_image_surface_get_data(picture);
    const int perUnit =
        static_cast<int>(std::lround(Fl::screen_scale(window.screen_num()) * fl_wl_buffer_scale(&window)));
    if (!pixels || x * perUnit >= cairo_image_surface_get_width(picture) ||
        y * perUnit >= cairo_image_surface_get_height(picture))
      return;
    std::uint32_t argb;
    std::memcpy(
        &argb,
        pixels + static_cast<std::ptrdiff_t>(y * perUnit) * cairo_image_surface_get_stride(picture) + x * perUnit * 4,
        sizeof argb);
    fl_color(static_cast<uchar>(argb >> 16), static_cast<uchar>(argb >> 8), static_cast<uchar>(argb));
    fl_rectf(x, y, 1, 1);
  }

  bool connected() {
    if (display_) return queue_ != nullptr;
    display_ = fl_wl_display();
    if (!display_) return false;
    queue_ = wl_display_create_queue(display_);
    auto* const wrapped = static_cast<wl_display*>(wl_proxy_create_wrapper(display_));
    wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(wrapped), queue_);
    wl_registry* const registry = wl_display_get_registry(wrapped);
    wl_proxy_wrapper_destroy(wrapped);
    static const wl_registry_listener listener{
        [](void* self, wl_registry* announcing, std::uint32_t name, const char* interface, std::uint32_t) {
          auto* const commits = static_cast<RowCommits*>(self);
          if (std::string_view(interface) == wl_shm_interface.name && !commits->shm_)
            commits->shm_ = static_cast<wl_shm*>(wl_registry_bind(announcing, name, &wl_shm_interface, 1));
        },
        [](void*, wl_registry*, std::uint32_t) {}};
    wl_registry_add_listener(registry, &listener, this);
    wl_display_roundtrip_queue(display_, queue_);
    wl_registry_destroy(registry);
    if (!shm_) {
      wl_event_queue_destroy(queue_);
      queue_ = nullptr;
    }
    return queue_ != nullptr;
  }

  // Takes in what the compositor has sent this queue, never waiting.
  void readWithoutWaiting() {
    while (wl_display_prepare_read_queue(display_, queue_) != 0) wl_display_dispatch_queue_pending(display_, queue_);
    wl_display_flush(display_);
    pollfd socket{wl_display_get_fd(display_), POLLIN, 0};
    if (poll(&socket, 1, 0) > 0)
      wl_display_read_events(display_);
    else
      wl_display_cancel_read(display_);
    wl_display_dispatch_queue_pending(display_, queue_);
  }

  Buffer* freeBuffer(int width, int height, int stride, bool wait) {
    for (;;) {
      int live = 0;
      for (Buffer& buffer : buffers_) {
        if (!buffer.buffer || buffer.retired) continue;
        if (buffer.width != width || buffer.height != height || buffer.stride != stride) {
          buffer.retired = true;
          if (!buffer.busy) destroy(buffer);
          continue;
        }
        ++live;
        if (!buffer.busy) return &buffer;
      }
      if (live < kMostBuffers) {
        for (Buffer& buffer : buffers_)
          if (!buffer.buffer && create(buffer, width, height, stride)) return &buffer;
      }
      if (!wait || wl_display_dispatch_queue(display_, queue_) < 0) return nullptr;
    }
  }

  bool create(Buffer& buffer, int width, int height, int stride) {
    const std::size_t size = static_cast<std::size_t>(stride) * static_cast<std::size_t>(height);
    const int file = memfd_create("newton-fractal-rows", MFD_CLOEXEC);
    if (file < 0) return false;
    void* data = MAP_FAILED;
    if (ftruncate(file, static_cast<off_t>(size)) == 0)
      data = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, file, 0);
    if (data == MAP_FAILED) {
      close(file);
      return false;
    }
    wl_shm_pool* const pool = wl_shm_create_pool(shm_, file, static_cast<std::int32_t>(size));
    close(file);
    buffer = Buffer{};
    buffer.buffer = wl_shm_pool_create_buffer(pool, 0, width, height, stride, WL_SHM_FORMAT_ARGB8888);
    wl_shm_pool_destroy(pool);
    buffer.data = static_cast<unsigned char*>(data);
    buffer.size = size;
    buffer.width = width, buffer.height = height, buffer.stride = stride;
    buffer.stale = {0, 0, width, height};
    static const wl_buffer_listener listener{[](void* released_buffer, wl_buffer*) {
      auto& released = *static_cast<Buffer*>(released_buffer);
      released.busy = false;
      if (released.retired) destroy(released);
    }};
    wl_buffer_add_listener(buffer.buffer, &listener, &buffer);
    return true;
  }

  static void destroy(Buffer& buffer) {
    wl_buffer_destroy(buffer.buffer);
    munmap(buffer.data, buffer.size);
    buffer = Buffer{};
  }

  void commit(Fl_Window& window, bool wait) {
    cairo_t* const context = fl_wl_gc();
    cairo_surface_t* const picture = context ? cairo_get_target(context) : nullptr;
    if (!picture || cairo_surface_get_type(picture) != CAIRO_SURFACE_TYPE_IMAGE) return;
    cairo_surface_flush(picture);
    const unsigned char* const pixels = cairo_image_surface_get_data(picture);
    const int width = cairo_image_surface_get_width(picture);
    const int height = cairo_image_surface_get_height(picture);
    const int stride = cairo_image_surface_get_stride(picture);
    Buffer* const buffer = freeBuffer(width, height, stride, wait);
    if (!buffer || !pixels) return;  // the next row tries again
    // The toolkit's units to the buffer's pixels.
    const int buffer_scale = fl_wl_buffer_scale(&window);
    const double factor = Fl::screen_scale(window.screen_num()) * buffer_scale;
    const auto pixel = [factor](int units) { return static_cast<int>(std::lround(units * factor)); };
    const TRect news =
        TRect{pixel(pending_.left), pixel(pending_.top), pixel(pending_.right), pixel(pending_.bottom)}.intersected(
            {0, 0, width, height});
    const TRect copied = joined(buffer->stale, news).intersected({0, 0, width, height});
    for (int y = copied.top; y < copied.bottom; ++y)
      std::copy_n(pixels + static_cast<std::ptrdiff_t>(y) * stride + copied.left * 4, copied.width() * 4,
                  buffer->data + static_cast<std::ptrdiff_t>(y) * stride + copied.left * 4);
    buffer->stale = {};
    for (Buffer& other : buffers_)
      if (&other != buffer && other.buffer) other.stale = joined(other.stale, news);
    wl_surface* const surface = fl_wl_surface(fl_wl_xid(&window));
    wl_surface_attach(surface, buffer->buffer, 0, 0);
    wl_surface_set_buffer_scale(surface, buffer_scale);
    if (!news.isEmpty()) wl_surface_damage_buffer(surface, news.left, news.top, news.width(), news.height());
    // The next frame callback, on this queue.
    if (frame_) wl_callback_destroy(frame_);
    auto* const wrapped = static_cast<wl_surface*>(wl_proxy_create_wrapper(surface));
    wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(wrapped), queue_);
    frame_ = wl_surface_frame(wrapped);
    wl_proxy_wrapper_destroy(wrapped);
    static const wl_callback_listener listener{[](void* self, wl_callback* callback, std::uint32_t) {
      auto* const commits = static_cast<RowCommits*>(self);
      wl_callback_destroy(callback);
      if (commits->frame_ == callback) commits->frame_ = nullptr;
    }};
    wl_callback_add_listener(frame_, &listener, this);
    wl_surface_commit(surface);
    buffer->busy = true;
    wl_display_flush(display_);
    lastCommit_ = std::chrono::steady_clock::now();
    pending_ = {};
  }

  wl_display* display_ = nullptr;
  wl_event_queue* queue_ = nullptr;
  wl_shm* shm_ = nullptr;
  Buffer buffers_[kMostBuffers];
  wl_callback* frame_ = nullptr;
  std::chrono::steady_clock::time_point lastCommit_{};
  TRect pending_;  // drawn and not yet committed, in the toolkit's units
  TRect run_;      // drawn in this run, in the toolkit's units
};

RowCommits& rowCommits() {
  static RowCommits commits;
  return commits;
}

}  // namespace

bool writeRow(Fl_Window& window, const TRect& row, const std::vector<TGraphicsColor>& colours) {
  cairo_t* const context = fl_wl_gc();
  cairo_surface_t* const picture = context ? cairo_get_target(context) : nullptr;
  if (!picture || cairo_surface_get_type(picture) != CAIRO_SURFACE_TYPE_IMAGE ||
      cairo_image_surface_get_format(picture) != CAIRO_FORMAT_ARGB32)
    return false;
  // FLTK's units to the picture's pixels: a whole number, with no offset
  // but the half unit FLTK's Cairo drawing keeps for its lines (its filled
  // rectangles take it back).
  const double factor = Fl::screen_scale(window.screen_num()) * fl_wl_buffer_scale(&window);
  const int scale = static_cast<int>(std::lround(factor));
  cairo_matrix_t matrix;
  cairo_get_matrix(context, &matrix);
  const double halfUnit = 0.5 * scale + 1e-6;
  if (scale < 1 || std::abs(factor - scale) > 1e-6 || std::abs(matrix.x0) > halfUnit || std::abs(matrix.y0) > halfUnit)
    return false;
  cairo_surface_flush(picture);
  unsigned char* const pixels = cairo_image_surface_get_data(picture);
  const int width = cairo_image_surface_get_width(picture);
  const int height = cairo_image_surface_get_height(picture);
  const int stride = cairo_image_surface_get_stride(picture);
  if (!pixels) return false;
  const TRect area = TRect{row.left * scale, row.top * scale, row.right * scale, row.bottom * scale}.intersected(
      {0, 0, width, height});
  if (area.isEmpty()) return true;
  // Opaque ARGB32 in the machine's byte order, as Cairo keeps it.
  auto* const first = reinterpret_cast<std::uint32_t*>(pixels + static_cast<std::ptrdiff_t>(area.top) * stride);
  for (int x = area.left; x < area.right; ++x) {
    const TGraphicsColor colour = colours[static_cast<std::size_t>(x / scale - row.left)];
    first[x] = 0xFF000000u | static_cast<std::uint32_t>(Red(colour)) << 16 |
               static_cast<std::uint32_t>(Green(colour)) << 8 | Blue(colour);
  }
  for (int y = area.top + 1; y < area.bottom; ++y)
    std::copy_n(first + area.left, area.width(),
                reinterpret_cast<std::uint32_t*>(pixels + static_cast<std::ptrdiff_t>(y) * stride) + area.left);
  cairo_surface_mark_dirty_rectangle(picture, area.left, area.top, area.width(), area.height());
  return true;
}

void commitRowsDrawn(Fl_Window& window, const TRect& area) { rowCommits().drawn(window, area); }

void commitLastRows(Fl_Window& window) { rowCommits().ended(window); }

}  // namespace ui::fltk::wayland
#endif
