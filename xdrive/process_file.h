#pragma once

#include <sys/types.h>

#include <string>

namespace xdrive {

// What one of a process's files under /proc says (its "stat", "cmdline",
// "environ", ...), or as much of it as could be read. A process may end
// between the opening and the reading, and the read then fails with ESRCH:
// a file stream throws there, out of an iterator that has no way to say it,
// so a scan over /proc that meets a process just ending would fail with it.
// An ended process's file reads as empty here, as it does once it is gone.
std::string readProcessFile(pid_t pid, const char* name);

// The rest of a file already open, for as long as reads succeed.
std::string readRest(int fd);

}  // namespace xdrive
