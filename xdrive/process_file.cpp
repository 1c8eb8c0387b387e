#include "xdrive/process_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace xdrive {

std::string readRest(int fd) {
  std::string text;
  char buffer[4096];
  for (;;) {
    const ssize_t count = read(fd, buffer, sizeof buffer);
    if (count > 0) {
      text.append(buffer, static_cast<std::size_t>(count));
    } else if (count < 0 && errno == EINTR) {
      continue;
    } else {
      return text;  // the end, or the process has ended
    }
  }
}

std::string readProcessFile(pid_t pid, const char* name) {
  const std::string path = "/proc/" + std::to_string(pid) + "/" + name;
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return "";
  std::string text = readRest(fd);
  close(fd);
  return text;
}

}  // namespace xdrive
