#include "xdrive/weston_server.h"

#include <fcntl.h>
#include <png.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <thread>
#include <vector>

namespace xdrive {
namespace {

using Clock = std::chrono::steady_clock;
constexpr char kSocket[] = "wayland-newton-fractal";

[[noreturn]] void failed(const std::string& what) { throw std::runtime_error(what); }

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The processes whose environment names this runtime folder: weston's own
// children, however they were started, and nothing of anyone else's.
std::vector<pid_t> processesIn(const std::string& runtimeDir) {
  std::vector<pid_t> found;
  const std::string entry = "XDG_RUNTIME_DIR=" + runtimeDir;
  for (const auto& process : std::filesystem::directory_iterator("/proc")) {
    const std::string name = process.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    // Its entries, each ended by a NUL; one of them exactly ours.
    const std::string environment = '\0' + readFile(process.path() / "environ");
    if (environment.find('\0' + entry + '\0') != std::string::npos) found.push_back(std::stoi(name));
  }
  return found;
}

}  // namespace

WestonServer::WestonServer(ui::TSize output) {
  char folder[] = "/tmp/weston-newton-fractal-XXXXXX";
  if (!mkdtemp(folder)) failed("mkdtemp");
  runtimeDir_ = folder;
  const std::string log = runtimeDir_ + "/weston.log";
  pid_ = fork();
  if (pid_ < 0) failed("fork");
  if (pid_ == 0) {
    setsid();
    prctl(PR_SET_PDEATHSIG, SIGTERM);  // a test killed outside its destructor takes weston along
    setenv("XDG_RUNTIME_DIR", runtimeDir_.c_str(), 1);
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    const int devNull = open("/dev/null", O_WRONLY);
    dup2(devNull, STDOUT_FILENO);
    dup2(devNull, STDERR_FILENO);
    const std::string width = "--width=" + std::to_string(output.width);
    const std::string height = "--height=" + std::to_string(output.height);
    const std::string logOption = "--log=" + log;
    const std::string socket = std::string("--socket=") + kSocket;
    // Pixman renders the output into memory (headless renders nothing by
    // default); --debug lets weston-screenshooter read it.
    execlp("weston", "weston", "--backend=headless-backend.so", "--use-pixman", "--xwayland", "--idle-time=0",
           "--debug", socket.c_str(), width.c_str(), height.c_str(), logOption.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  // weston names the display its Xwayland will answer on, in its log.
  const std::string listening = "xserver listening on display :";
  const auto deadline = Clock::now() + std::chrono::seconds(20);
  for (;;) {
    const std::string text = readFile(log);
    const auto at = text.find(listening);
    const auto digitsEnd = text.find_first_not_of("0123456789", at + listening.size());
    if (at != std::string::npos && digitsEnd != std::string::npos && digitsEnd > at + listening.size()) {
      display_ = text.substr(at + listening.size() - 1, digitsEnd - (at + listening.size() - 1));
      break;
    }
    int status;
    if (waitpid(pid_, &status, WNOHANG) == pid_ || Clock::now() > deadline) {
      pid_ = -1;
      end();
      failed("weston did not start with Xwayland (is the weston package installed?)");
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

WestonServer::~WestonServer() { end(); }

void WestonServer::end() {
  if (pid_ > 0) {
    ::kill(pid_, SIGTERM);
    const auto deadline = Clock::now() + std::chrono::seconds(5);
    int status;
    while (waitpid(pid_, &status, WNOHANG) != pid_) {
      if (Clock::now() > deadline) {
        ::kill(pid_, SIGKILL);
        waitpid(pid_, &status, 0);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    pid_ = -1;
  }
  for (const pid_t left : processesIn(runtimeDir_))
    if (::kill(left, SIGKILL) != 0)
      std::fprintf(stderr, "weston's process %d (in %s) could not be ended and is left\n", left, runtimeDir_.c_str());
  std::error_code ignored;
  std::filesystem::remove_all(runtimeDir_, ignored);
}

Image WestonServer::output() {
  for (const auto& file : std::filesystem::directory_iterator(runtimeDir_))
    if (file.path().extension() == ".png") std::filesystem::remove(file.path());
  const std::string command = "cd '" + runtimeDir_ + "' && XDG_RUNTIME_DIR='" + runtimeDir_ +
                              "' WAYLAND_DISPLAY=" + kSocket + " weston-screenshooter >/dev/null 2>&1";
  if (std::system(command.c_str()) != 0) failed("weston-screenshooter failed");
  for (const auto& file : std::filesystem::directory_iterator(runtimeDir_)) {
    if (file.path().extension() != ".png") continue;
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&png, file.path().c_str())) failed("cannot read " + file.path().string());
    png.format = PNG_FORMAT_RGB;
    std::vector<unsigned char> rgb(PNG_IMAGE_SIZE(png));
    if (!png_image_finish_read(&png, nullptr, rgb.data(), 0, nullptr)) failed("cannot decode " + file.path().string());
    Image image{static_cast<int>(png.width), static_cast<int>(png.height), {}};
    image.pixels.reserve(rgb.size() / 3);
    for (std::size_t i = 0; i < rgb.size(); i += 3)
      image.pixels.push_back(ui::RGBToColor(rgb[i], rgb[i + 1], rgb[i + 2]));
    return image;
  }
  failed("weston-screenshooter wrote no picture");
}

}  // namespace xdrive
