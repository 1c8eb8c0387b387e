#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>

// The web build's folder served on 127.0.0.1 by tools/web_serve.py (Python's
// own static file server, with nothing served from outside the folder): what
// the browser tests, the web demo and `scripts/run --web` serve the page with.
namespace webdrive {

// Serves the files under `folder` on a port of the system's choosing, for
// as long as the object lives.
class StaticServer {
 public:
  explicit StaticServer(const std::filesystem::path& folder);  // throws std::runtime_error
  ~StaticServer();
  StaticServer(const StaticServer&) = delete;
  StaticServer& operator=(const StaticServer&) = delete;

  // http://127.0.0.1:PORT/
  std::string url() const { return url_; }

 private:
  void end();  // the server stopped, its stdout closed

  std::string url_;
  pid_t pid_ = -1;
  int printed_ = -1;  // the server's stdout
};

}  // namespace webdrive
