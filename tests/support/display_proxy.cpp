#include "tests/support/display_proxy.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstring>
#include <stdexcept>

namespace support {
namespace {

// (append, not +: g++ 12 warns wrongly of an overlapping copy in the latter)
std::string socketOf(int number) { return std::string("/tmp/.X11-unix/X").append(std::to_string(number)); }

sockaddr_un addressOf(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  return address;
}

// A connection to the X server at `path`, as Xlib makes one on Linux: at
// the socket's abstract name first, then at its file. The file alone will
// not do: an X server starting beside this one (another test's, ctest -j)
// may remove the file of a display number it tries and gives up, and the
// server then answers at its abstract name alone. -1 where neither answers.
int connectToServer(const std::string& path) {
  for (const bool abstract : {true, false}) {
    const int server = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (server < 0) return -1;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path + (abstract ? 1 : 0), path.c_str(), sizeof address.sun_path - 2);
    const socklen_t length =
        abstract ? static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + path.size()) : sizeof address;
    if (connect(server, reinterpret_cast<const sockaddr*>(&address), length) == 0) return server;
    close(server);
  }
  return -1;
}

// Copies what `from` has to the socket `to`; false once either end has
// closed. A client that has ended is no signal to this process: what the
// server still sends it (the rest of a click's events, say) fails with
// EPIPE, not SIGPIPE, which would end the test.
bool copy(int from, int to) {
  char buffer[65536];
  const ssize_t got = read(from, buffer, sizeof buffer);
  if (got <= 0) return false;
  for (ssize_t sent = 0; sent < got;) {
    const ssize_t wrote = send(to, buffer + sent, static_cast<size_t>(got - sent), MSG_NOSIGNAL);
    if (wrote <= 0) return false;
    sent += wrote;
  }
  return true;
}

}  // namespace

DisplayProxy::DisplayProxy(const std::string& serverDisplay)
    : serverSocket_(socketOf(std::stoi(serverDisplay.substr(1)))) {
  listener_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listener_ < 0) throw std::runtime_error("cannot make a socket to listen on");
  // The first free display from :1500; one that another test (ctest -j)
  // takes between the look and the bind is passed over too.
  for (int number = 1500;; ++number) {
    if (number == 2500) throw std::runtime_error("no free display from :1500 to :2499");
    socket_ = socketOf(number);
    if (access(socket_.c_str(), F_OK) == 0) continue;
    const sockaddr_un address = addressOf(socket_);
    if (bind(listener_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
      display_ = std::string(":").append(std::to_string(number));
      break;
    }
    if (errno != EADDRINUSE) throw std::runtime_error("cannot bind " + socket_ + ": " + std::strerror(errno));
  }
  if (listen(listener_, 4) != 0) throw std::runtime_error("cannot listen on " + socket_);
  thread_ = std::thread([this] { pass(); });
}

DisplayProxy::~DisplayProxy() {
  stop_ = true;
  thread_.join();
  for (const auto& [client, server] : connections_) {
    close(client);
    close(server);
  }
  close(listener_);
  unlink(socket_.c_str());
}

void DisplayProxy::stopTakingWhatClientsSend() {
  refuse_ = true;
  while (!refused_) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void DisplayProxy::pass() {
  bool refused = false;
  while (!stop_) {
    if (refuse_ && !refused) {
      // What a client sent before is passed on whole, as a server that
      // goes away has read it: a request cut off here, unread, would leave
      // the client waiting for ever for its reply, no write of its own to
      // fail.
      for (const auto& [client, server] : connections_) {
        shutdown(client, SHUT_RD);
        char buffer[65536];
        for (ssize_t got; (got = recv(client, buffer, sizeof buffer, MSG_DONTWAIT)) > 0;)
          for (ssize_t sent = 0; sent < got;) {
            const ssize_t wrote = send(server, buffer + sent, static_cast<size_t>(got - sent), MSG_NOSIGNAL);
            if (wrote <= 0) break;
            sent += wrote;
          }
      }
      refused = true;
      refused_ = true;
    }
    std::vector<pollfd> watched{{listener_, POLLIN, 0}};
    for (const auto& [client, server] : connections_) {
      watched.push_back({client, static_cast<short>(refused ? 0 : POLLIN), 0});
      watched.push_back({server, POLLIN, 0});
    }
    if (poll(watched.data(), watched.size(), 20) <= 0) continue;
    const std::size_t polled = connections_.size();  // a connection accepted below waits for the next poll
    if (watched[0].revents & POLLIN) {
      const int client = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (client >= 0) {
        // A client the server cannot be reached for is closed, not left waiting.
        const int server = connectToServer(serverSocket_);
        if (server >= 0)
          connections_.emplace_back(client, server);
        else
          close(client);
      }
    }
    // A connection one end of which has closed is closed at the other too,
    // as the server would see a client that ends, and watched no more.
    std::vector<std::pair<int, int>> open;
    for (std::size_t i = 0; i < polled; ++i) {
      const auto [client, server] = connections_[i];
      bool closed = false;
      if (watched[1 + 2 * i].revents & POLLIN) closed = !copy(client, server);
      if (!closed && (watched[2 + 2 * i].revents & (POLLIN | POLLHUP))) closed = !copy(server, client);
      if (closed) {
        close(client);
        close(server);
      } else {
        open.push_back(connections_[i]);
      }
    }
    open.insert(open.end(), connections_.begin() + static_cast<std::ptrdiff_t>(polled), connections_.end());
    connections_ = std::move(open);
  }
}

}  // namespace support
