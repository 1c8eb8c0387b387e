#pragma once

#include <filesystem>
#include <string>
#include <string_view>

// A static file server on 127.0.0.1, for the web build's folder: what the
// browser tests, the web demo and `scripts/run --web` serve the page with.
namespace webdrive {

// The media type a file is served as, by its name's ending.
std::string_view mediaType(const std::filesystem::path& file);

// Serves the files under `folder` on a port of the system's choosing: GET
// and HEAD only, one request a connection, and nothing outside the folder
// (a path with a `..` part, a NUL or a bad %-escape is refused, a link that
// leads out is not followed); anything else is 404.
class StaticServer {
 public:
  explicit StaticServer(const std::filesystem::path& folder);  // throws std::runtime_error
  ~StaticServer();
  StaticServer(const StaticServer&) = delete;
  StaticServer& operator=(const StaticServer&) = delete;

  // http://127.0.0.1:PORT/
  std::string url() const;
  // Answers requests until stop() is called, from another thread or a signal handler.
  void run();
  void stop();

 private:
  void answer(int connection, std::string_view request) const;

  std::filesystem::path folder_;
  int listener_ = -1;
  int port_ = 0;
  int wake_[2] = {-1, -1};  // stop() writes to it; run() polls it
};

}  // namespace webdrive
