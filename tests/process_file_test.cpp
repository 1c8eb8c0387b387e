#include "xdrive/process_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

namespace {

pid_t waitingChild() {
  const pid_t child = fork();
  if (child == 0) {
    pause();
    _exit(0);
  }
  return child;
}

void end(pid_t child) {
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
}

}  // namespace

TEST(ProcessFile, ReadsALivingProcesssFile) {
  const std::string stat = xdrive::readProcessFile(getpid(), "stat");
  EXPECT_EQ(stat.rfind(std::to_string(getpid()) + " (", 0), 0u) << stat;
  const pid_t child = waitingChild();
  EXPECT_NE(xdrive::readProcessFile(child, "cmdline"), "");
  end(child);
}

// A scan over /proc opens a process's file, and the process ends before
// the read: the read fails with ESRCH, and the file reads as empty, as it
// does once the process has gone.
TEST(ProcessFile, AProcessEndingBetweenTheOpeningAndTheReadingReadsAsEmpty) {
  const pid_t child = waitingChild();
  const std::string path = "/proc/" + std::to_string(child) + "/cmdline";
  const int fd = open(path.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  end(child);
  EXPECT_EQ(xdrive::readRest(fd), "");
  close(fd);
  EXPECT_EQ(xdrive::readProcessFile(child, "cmdline"), "");
}
