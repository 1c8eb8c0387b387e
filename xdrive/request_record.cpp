#include "xdrive/request_record.h"

#include <X11/Xproto.h>
#include <byteswap.h>

#include <cstdint>
#include <cstring>
#include <stdexcept>

namespace xdrive {
namespace {

[[noreturn]] void failed(const std::string& what) { throw std::runtime_error(what); }

// The request's 32-bit field at `offset`, in this machine's byte order.
std::uint32_t field(const XRecordInterceptData& data, std::size_t offset) {
  std::uint32_t value;
  std::memcpy(&value, data.data + offset, sizeof value);
  return data.client_swapped ? bswap_32(value) : value;
}

}  // namespace

RequestRecord::RequestRecord(const std::string& display) {
  control_ = XOpenDisplay(display.c_str());
  data_ = XOpenDisplay(display.c_str());
  int major, minor;
  if (!control_ || !data_ || !XRecordQueryVersion(control_, &major, &minor)) {
    if (control_) XCloseDisplay(control_);
    if (data_) XCloseDisplay(data_);
    failed("the X server at " + display + " has no RECORD extension");
  }
  XRecordRange* range = XRecordAllocRange();
  range->core_requests.first = X_MapWindow;
  range->core_requests.last = X_ChangeProperty;  // the requests between are passed over
  XRecordClientSpec clients = XRecordAllClients;
  context_ = XRecordCreateContext(control_, 0, &clients, 1, &range, 1);
  XFree(range);
  XSync(control_, False);
  // The data connection blocks in its own thread until the context is
  // disabled; the recording starts once the server says so.
  thread_ = std::thread([this] {
    if (!XRecordEnableContext(data_, context_, take, reinterpret_cast<XPointer>(this))) {
      const std::lock_guard lock(mutex_);
      failedToStart_ = true;
      started_.notify_all();
    }
  });
  std::unique_lock lock(mutex_);
  started_.wait(lock, [this] { return recording_ || failedToStart_; });
  if (failedToStart_) {
    lock.unlock();
    thread_.join();
    XRecordFreeContext(control_, context_);
    XCloseDisplay(data_);
    XCloseDisplay(control_);
    failed("the X server at " + display + " did not start recording");
  }
}

RequestRecord::~RequestRecord() {
  XRecordDisableContext(control_, context_);
  XSync(control_, False);
  thread_.join();
  XRecordFreeContext(control_, context_);
  XCloseDisplay(data_);
  XCloseDisplay(control_);
}

void RequestRecord::take(XPointer self, XRecordInterceptData* data) {
  auto& record = *reinterpret_cast<RequestRecord*>(self);
  if (data->category == XRecordStartOfData) {
    const std::lock_guard lock(record.mutex_);
    record.recording_ = true;
    record.started_.notify_all();
  } else if (data->category == XRecordFromClient && data->data_len >= 2) {
    const unsigned opcode = data->data[0];
    // A big request (BIG-REQUESTS) has a zero length and its real one in the
    // next field, which shifts the rest by four bytes.
    const bool big = data->data[2] == 0 && data->data[3] == 0;
    const std::size_t body = big ? 8 : 4;
    if (opcode == X_MapWindow && data->data_len * 4 >= body + 4) {
      const std::lock_guard lock(record.mutex_);
      record.requests_.push_back({true, field(*data, body), None, 0, 0});
    } else if (opcode == X_ChangeProperty && data->data_len * 4 >= body + 20) {
      const std::lock_guard lock(record.mutex_);
      record.requests_.push_back(
          {false, field(*data, body), field(*data, body + 4), data->data[1], field(*data, body + 16)});
    }
  }
  XRecordFreeData(data);
}

long RequestRecord::itemsAtTheMap(Window window, const std::string& property) {
  const Atom atom = XInternAtom(control_, property.c_str(), False);
  // A window's first map is its client's own: a window manager maps a
  // window only once it was asked to.
  long items = -1;
  const std::lock_guard lock(mutex_);
  for (const Request& request : requests_) {
    if (request.window != window) continue;
    if (request.isMap) return items;
    if (request.property != atom) continue;
    const auto set = static_cast<long>(request.items);
    items = request.mode == PropModeReplace || items < 0 ? set : items + set;
  }
  return -1;
}

}  // namespace xdrive
