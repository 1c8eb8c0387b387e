#pragma once

#include <X11/Xlib.h>
#include <X11/extensions/record.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// What the X server carries out for its clients, in its own order, read
// through its RECORD extension: which window a client asked to map, and
// what it set which property of which window to. The server takes each client's
// requests in the order the client sent them, and tells a window manager
// of a map when it takes the map: a property set before the map is there
// when the window manager looks.
namespace xdrive {

class RequestRecord {
 public:
  // Starts recording every client's requests of those kinds, those of
  // clients that connect later among them.
  explicit RequestRecord(const std::string& display);
  ~RequestRecord();
  RequestRecord(const RequestRecord&) = delete;
  RequestRecord& operator=(const RequestRecord&) = delete;

  // How many items (of its format) `property` of `window` held when the
  // window was first mapped, as the requests before the map left it; -1
  // where no request before the map set it, or the window was not mapped.
  long itemsAtTheMap(Window window, const std::string& property);

 private:
  struct Request {
    bool isMap;  // a map, or else a property set
    Window window;
    Atom property;
    int mode;             // PropModeReplace, PropModePrepend or PropModeAppend
    unsigned long items;  // how many it sets
  };
  static void take(XPointer self, XRecordInterceptData* data);

  Display* control_ = nullptr;
  Display* data_ = nullptr;
  XRecordContext context_ = 0;
  std::mutex mutex_;
  std::condition_variable started_;
  bool recording_ = false;
  bool failedToStart_ = false;
  std::vector<Request> requests_;
  std::thread thread_;
};

}  // namespace xdrive
