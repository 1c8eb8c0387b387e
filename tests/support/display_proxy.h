#pragma once

#include <atomic>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace support {

// An X display of the tests' own that passes every byte between its clients
// and a real server, until it is told to stop taking what the clients send:
// what they have sent goes on to the server, a client's next write then
// fails (EPIPE, and SIGPIPE unless it is ignored) while its reads still
// find the connection open. That is a server
// that goes away while a client is writing, which a real server's end shows
// to the client's reads first.
class DisplayProxy {
 public:
  explicit DisplayProxy(const std::string& serverDisplay);
  ~DisplayProxy();
  DisplayProxy(const DisplayProxy&) = delete;
  DisplayProxy& operator=(const DisplayProxy&) = delete;

  const std::string& display() const { return display_; }
  // Returns once every client's connection is shut for reading.
  void stopTakingWhatClientsSend();

 private:
  void pass();

  std::string serverSocket_;
  std::string socket_;
  std::string display_;
  int listener_ = -1;
  std::vector<std::pair<int, int>> connections_;  // client, server
  std::atomic<bool> refuse_{false};
  std::atomic<bool> refused_{false};
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace support
