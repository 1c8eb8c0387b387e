#include "xdrive/process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "xdrive/process_file.h"

namespace xdrive {
namespace {

using Clock = std::chrono::steady_clock;

[[noreturn]] void failed(const std::string& what) { throw std::runtime_error(what); }

// Waits for a child without blocking; true once it has ended.
bool reap(pid_t pid, int& status) { return waitpid(pid, &status, WNOHANG) == pid; }

}  // namespace

VirtualServer::VirtualServer(ui::TSize screen) {
  int fds[2];
  if (pipe(fds) != 0) failed("pipe");
  pid_ = fork();
  if (pid_ < 0) failed("fork");
  if (pid_ == 0) {
    close(fds[0]);
    const int devNull = open("/dev/null", O_WRONLY);
    dup2(devNull, STDOUT_FILENO);
    dup2(devNull, STDERR_FILENO);
    const std::string fd = std::to_string(fds[1]);
    const std::string geometry = std::to_string(screen.width) + "x" + std::to_string(screen.height) + "x24";
    execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", geometry.c_str(), "-nolisten", "tcp", "-noreset",
           static_cast<char*>(nullptr));
    // Reached only where exec failed. _exit leaves out the destructors and exit handlers that the
    // child copied from its parent.
    _exit(127);
  }
  // The parent's copy of the write end must go, or the read below would never see the end of the
  // pipe if the server quit without reporting.
  close(fds[1]);
  std::string number;
  char c;
  while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
  close(fds[0]);
  if (number.empty()) {
    // A constructor that throws gets no destructor call, so the child is ended and reaped here.
    kill();
    failed("Xvfb did not start (is the xvfb package installed?)");
  }
  display_ = ":" + number;
}

VirtualServer::~VirtualServer() { kill(); }

void VirtualServer::kill() {
  // Lets the destructor follow an explicit kill(): the pid is reset once reaped, so it is not
  // signalled twice.
  if (pid_ <= 0) return;
  ::kill(pid_, SIGKILL);
  int status;
  waitpid(pid_, &status, 0);
  pid_ = -1;
}

Process::Process(const std::vector<std::string>& command, const std::string& display,
                 const std::vector<std::string>& environment) {
  char name[] = "/tmp/xdrive-stderr-XXXXXX";
  const int errorFd = mkstemp(name);
  if (errorFd < 0) failed("mkstemp");
  errorFile_ = name;
  int input[2];
  if (pipe(input) != 0) failed("pipe");
  pid_ = fork();
  if (pid_ < 0) failed("fork");
  if (pid_ == 0) {
    dup2(input[0], STDIN_FILENO);
    close(input[0]);
    close(input[1]);
    dup2(errorFd, STDERR_FILENO);
    if (display.empty())
      unsetenv("DISPLAY");
    else
      setenv("DISPLAY", display.c_str(), 1);
    // putenv keeps the pointer instead of copying; the strings live on in the child until exec
    // replaces it.
    for (const std::string& entry : environment) putenv(const_cast<char*>(entry.c_str()));
    std::vector<char*> arguments;
    for (const std::string& argument : command) arguments.push_back(const_cast<char*>(argument.c_str()));
    arguments.push_back(nullptr);
    execvp(arguments[0], arguments.data());
    _exit(127);
  }
  close(input[0]);
  input_ = input[1];
  close(errorFd);
}

void Process::writeLine(const std::string& line) {
  const std::string text = line + "\n";
  if (write(input_, text.data(), text.size()) != static_cast<ssize_t>(text.size())) failed("write to the program");
}

Process::~Process() {
  close(input_);
  if (!ended_) {
    ::kill(pid_, SIGKILL);
    waitpid(pid_, &status_, 0);
  }
  unlink(errorFile_.c_str());
}

int Process::waitForExit(std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  while (!ended_) {
    // Reaping works once per child, so ended_ makes later calls answer from the stored status and
    // keeps the destructor from signalling a pid that may be in use again.
    if (reap(pid_, status_)) {
      ended_ = true;
      break;
    }
    if (Clock::now() > deadline) return -1;
    std::this_thread::sleep_for(5ms);
  }
  return WIFEXITED(status_) ? WEXITSTATUS(status_) : -2;
}

std::string Process::errorOutput() const {
  std::ifstream in(errorFile_);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

namespace {

// User and system time the process has used, in clock ticks.
long cpuTicks(pid_t pid) {
  const std::string text = readProcessFile(pid, "stat");
  const std::size_t name = text.rfind(')');
  if (name == std::string::npos) return 0;
  std::istringstream fields(text.substr(name + 2));  // past the command name
  std::string field;
  long user = 0, system = 0;
  for (int index = 3; fields >> field; ++index) {
    if (index == 14) user = std::stol(field);
    if (index == 15) {
      system = std::stol(field);
      break;
    }
  }
  return user + system;
}

}  // namespace

bool Process::waitUntilIdle(std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  long last = cpuTicks(pid_);
  for (int quiet = 0; quiet < 4;) {
    if (Clock::now() > deadline) return false;
    std::this_thread::sleep_for(30ms);
    const long now = cpuTicks(pid_);
    // Any use of CPU starts the count again. Readings of 7, 7, 9, 9, 9, 9, 9 give 1, 0, 1, 2, 3,
    // 4, and the wait ends.
    quiet = now == last ? quiet + 1 : 0;
    last = now;
  }
  return true;
}

long Process::statusKiB(const std::string& field) const {
  std::istringstream status(readProcessFile(pid_, "status"));
  for (std::string line; std::getline(status, line);)
    if (line.rfind(field + ":", 0) == 0) return std::stol(line.substr(field.size() + 1));
  return -1;
}

std::vector<pid_t> processesInRuntimeFolder(const std::string& folder) {
  std::vector<pid_t> found;
  const std::string entry = "XDG_RUNTIME_DIR=" + folder;
  for (const auto& process : std::filesystem::directory_iterator("/proc")) {
    const std::string name = process.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    // Its entries, each ended by a NUL; one of them exactly ours.
    const std::string environment = '\0' + readProcessFile(std::stoi(name), "environ");
    if (environment.find('\0' + entry + '\0') != std::string::npos) found.push_back(std::stoi(name));
  }
  return found;
}

std::vector<pid_t> endProcessesInRuntimeFolder(const std::string& folder) {
  const auto deadline = Clock::now() + 5s;
  std::vector<pid_t> left = processesInRuntimeFolder(folder);
  while (!left.empty() && Clock::now() < deadline) {
    for (const pid_t pid : left) ::kill(pid, SIGKILL);
    std::this_thread::sleep_for(10ms);  // an ended process's environment reads empty
    left = processesInRuntimeFolder(folder);
  }
  return left;
}

long Process::residentKiB() const { return statusKiB("VmRSS"); }
long Process::peakResidentKiB() const { return statusKiB("VmHWM"); }

}  // namespace xdrive
