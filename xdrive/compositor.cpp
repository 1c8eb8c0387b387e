#include "xdrive/compositor.h"

#include <fcntl.h>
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

namespace xdrive {
namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kPoll = std::chrono::milliseconds(20);
// 1500 polls of 20 ms; only the sleeps are counted, not the caller's work between them.
constexpr long kStartPolls = 30'000 / 20;  // 30 s to start

[[noreturn]] void failed(const std::string& what) { throw std::runtime_error(what); }

}  // namespace

// A file that cannot be opened reads as empty, so a caller may poll for one not yet written.
std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

HeadlessCompositor::HeadlessCompositor(const std::string& name) : name_(name) {
  std::string folder = "/tmp/" + name + "-newton-fractal-XXXXXX";
  // mkdtemp writes the chosen name over the X's, so it needs the string's own buffer.
  if (!mkdtemp(folder.data())) failed("mkdtemp");
  runtimeDir_ = folder;
}

HeadlessCompositor::~HeadlessCompositor() { end(); }

std::vector<pid_t> HeadlessCompositor::processes() const { return processesInRuntimeFolder(runtimeDir_); }

std::string HeadlessCompositor::sessionScript(const std::vector<std::string>& variables) const {
  const std::string told = runtimeDir_ + "/session";
  std::string script = "printf \"";
  // For A and B the script begins printf "%s\n%s\n" "$A" "$B". An unset variable gives an empty
  // line, so the values keep their places.
  for (std::size_t i = 0; i < variables.size(); ++i) script += "%s\\n";
  script += "\"";
  for (const std::string& variable : variables) script += " \"$" + variable + "\"";
  // Written whole, then renamed, so that it is never read half written.
  return script + " > " + told + ".new && mv " + told + ".new " + told + " && exec sleep 1000000";
}

std::vector<std::string> HeadlessCompositor::toldBySession() const {
  std::vector<std::string> values;
  const std::string told = readFile(runtimeDir_ + "/session");
  // Takes only lines that are ended, empty ones too; the result is empty until the session has
  // reported.
  for (std::size_t start = 0, end; (end = told.find('\n', start)) != std::string::npos; start = end + 1)
    values.push_back(told.substr(start, end - start));
  return values;
}

std::string HeadlessCompositor::log() const { return readFile(runtimeDir_ + "/compositor.log"); }

void HeadlessCompositor::launch(const std::vector<std::string>& command, const std::vector<std::string>& environment) {
  const std::string logFile = runtimeDir_ + "/compositor.log";
  pid_ = fork();
  if (pid_ < 0) failed("fork");
  if (pid_ == 0) {
    setsid();
    prctl(PR_SET_PDEATHSIG, SIGTERM);  // a test killed outside its destructor takes the compositor along
    setenv("XDG_RUNTIME_DIR", runtimeDir_.c_str(), 1);
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    // Comes last so that the caller's entries win over the settings above. putenv keeps the
    // pointer, and the child's copy of the strings lasts until the exec.
    for (const std::string& entry : environment) putenv(const_cast<char*>(entry.c_str()));
    const int out = open(logFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(out, STDOUT_FILENO);
    dup2(out, STDERR_FILENO);
    std::vector<char*> argv;
    for (const std::string& argument : command) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    // Leaves without the parent's exit handlers or buffered output; waitABit() then finds the
    // child ended.
    _exit(127);
  }
}

void HeadlessCompositor::waitABit() {
  int status;
  if (waitpid(pid_, &status, WNOHANG) == pid_ || ++waited_ > kStartPolls) {
    const bool ended = waited_ <= kStartPolls;
    if (ended) pid_ = -1;
    const std::string written = log();
    end();
    failed(name_ + (ended ? " ended" : " did not start") + " before it was ready; it wrote:\n" + written);
  }
  std::this_thread::sleep_for(kPoll);
}

void HeadlessCompositor::end() {
  // After a first call pid_ is -1, so the destructor may call this again.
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
  // What the compositor started is ended before the folder goes, since the folder is how those
  // processes are found.
  for (const pid_t left : endProcessesInRuntimeFolder(runtimeDir_))
    std::fprintf(stderr, "%s's process %d (in %s) could not be ended and is left\n", name_.c_str(), left,
                 runtimeDir_.c_str());
  std::error_code ignored;
  std::filesystem::remove_all(runtimeDir_, ignored);
}

}  // namespace xdrive
