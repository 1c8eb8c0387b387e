#include "webdrive/static_server.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace webdrive {
namespace {

// Reads errno, so it must be called straight after the call that failed.
[[noreturn]] void failed(const std::string& what) {
  throw std::runtime_error(what + ": " + std::strerror(errno));
}

}  // namespace

StaticServer::StaticServer(const std::filesystem::path& folder) {
  std::error_code error;
  if (!std::filesystem::is_directory(folder, error))
    throw std::runtime_error("no folder to serve at " + folder.string());
  std::string script = NEWTON_FRACTAL_WEB_SERVE_SCRIPT, python = "python3", where = folder.string();
  // Made before fork: the child of a threaded program may not allocate.
  std::vector<char*> argv{python.data(), script.data(), where.data(), nullptr};
  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) failed("pipe");
  const pid_t parent = getpid();
  pid_ = fork();
  if (pid_ < 0) failed("fork");
  if (pid_ == 0) {
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != parent) _exit(127);  // the parent went before the line above
    dup2(out[1], STDOUT_FILENO);          // dup2 leaves the copy open across exec
    execvp(argv[0], argv.data());
    _exit(127);
  }
  close(out[1]);
  printed_ = out[0];
  // Its first line, the address, comes once it listens.
  std::string line;
  for (pollfd ready{printed_, POLLIN, 0}; line.empty() || line.back() != '\n';) {
    if (poll(&ready, 1, 20000) != 1) break;
    char c;
    if (read(printed_, &c, 1) != 1) break;
    line += c;
  }
  if (!line.starts_with("http://127.0.0.1:") || !line.ends_with("/\n")) {
    end();
    throw std::runtime_error("tools/web_serve.py printed no address (" + line + ")");
  }
  line.pop_back();
  url_ = line;
}

StaticServer::~StaticServer() { end(); }

void StaticServer::end() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    int status;
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
  }
  if (printed_ >= 0) {
    close(printed_);
    printed_ = -1;
  }
}

}  // namespace webdrive
