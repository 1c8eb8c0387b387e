#include "tests/support/display_proxy.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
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

// Copies what `from` has to `to`; false once `from` has closed.
bool copy(int from, int to) {
  char buffer[65536];
  const ssize_t got = read(from, buffer, sizeof buffer);
  if (got <= 0) return false;
  for (ssize_t sent = 0; sent < got;) {
    const ssize_t wrote = write(to, buffer + sent, static_cast<size_t>(got - sent));
    if (wrote <= 0) return false;
    sent += wrote;
  }
  return true;
}

}  // namespace

DisplayProxy::DisplayProxy(const std::string& serverDisplay)
    : serverSocket_(socketOf(std::stoi(serverDisplay.substr(1)))) {
  int number = 1500;
  while (access(socketOf(number).c_str(), F_OK) == 0) ++number;
  socket_ = socketOf(number);
  display_ = std::string(":").append(std::to_string(number));
  listener_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const sockaddr_un address = addressOf(socket_);
  if (listener_ < 0 || bind(listener_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      listen(listener_, 4) != 0)
    throw std::runtime_error("cannot listen on " + socket_);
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
      for (const auto& connection : connections_) shutdown(connection.first, SHUT_RD);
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
      const int server = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
      const sockaddr_un address = addressOf(serverSocket_);
      if (client >= 0 && connect(server, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0)
        connections_.emplace_back(client, server);
    }
    for (std::size_t i = 0; i < polled; ++i) {
      const auto [client, server] = connections_[i];
      if (watched[1 + 2 * i].revents & POLLIN) copy(client, server);
      if (watched[2 + 2 * i].revents & POLLIN) copy(server, client);
    }
  }
}

}  // namespace support
