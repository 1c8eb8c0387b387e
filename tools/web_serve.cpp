// Serves the web build's folder on 127.0.0.1, on a free port, until ended:
//   web_serve FOLDER
// prints http://127.0.0.1:PORT/ as its one line on stdout once it listens.
#include <signal.h>

#include <cstdio>
#include <exception>

#include "webdrive/static_server.h"

namespace {

webdrive::StaticServer* server = nullptr;

void stopServing(int) { server->stop(); }

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: web_serve FOLDER\n");
    return 2;
  }
  try {
    webdrive::StaticServer serving(argv[1]);
    server = &serving;
    signal(SIGINT, stopServing);
    signal(SIGTERM, stopServing);
    std::printf("%s\n", serving.url().c_str());
    std::fflush(stdout);
    serving.run();
    return 0;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "web_serve: %s\n", error.what());
    return 1;
  }
}
