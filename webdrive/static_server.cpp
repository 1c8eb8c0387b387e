/*
 * Serves files to local clients from one thread, with poll() over a wake pipe, the listening
 * socket and the open connections. run() gathers each connection's bytes until a request's head is
 * complete, then answer() picks the method and target, fileFor() turns the target into a real path
 * inside the folder, and head() and sendAll() write the reply before the connection is closed.
 * stop() only writes a byte to the pipe, which ends the loop at its next poll. The object must
 * outlive run(), whose descriptors the destructor closes.
 */
#include "webdrive/static_server.h"

#include <arpa/inet.h>
#include <sys/time.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace webdrive {
namespace {

// A request's head larger than this is refused.
constexpr std::size_t kLongestRequest = 16384;
// A client that sends nothing for this long is dropped (Chromium opens
// connections ahead of need, and may never use them).
constexpr std::chrono::seconds kIdle{10};

// Reads errno, so it must be called straight after the call that failed.
[[noreturn]] void failed(const std::string& what) {
  throw std::runtime_error(what + ": " + std::strerror(errno));
}

void sendAll(int connection, std::string_view bytes) {
  while (!bytes.empty()) {
    // MSG_NOSIGNAL makes a closed connection an error here; otherwise SIGPIPE would end the
    // process. One send may take only part of the bytes, so the loop goes on with the rest.
    const ssize_t n = send(connection, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    // A send that ran into the connection's time limit also ends here, and the rest of the reply
    // is given up.
    if (n <= 0) return;  // the client has gone
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The file a request's target names under the folder, or "" where it
// names none that may be served; `bad` is set where the target is not a
// path at all.
std::filesystem::path fileFor(const std::filesystem::path& folder, std::string_view target, bool& bad) {
  bad = false;
  // The query and fragment play no part in finding a file: "/a.js?v=2" becomes "/a.js". With
  // neither, find_first_of gives npos and substr keeps the whole.
  target = target.substr(0, target.find_first_of("?#"));
  if (target.empty() || target[0] != '/') {
    bad = true;
    return {};
  }
  std::string path;
  for (std::size_t i = 0; i < target.size(); ++i) {
    if (target[i] != '%') {
      path += target[i];
      continue;
    }
    // Both digits must lie within the target. In "/%41", i is 1 and the size 4, so 3 < 4 holds and
    // the digits 4 and 1 make 65, "A"; "/%4" fails the test and is bad.
    const int high = i + 2 < target.size() ? hexDigit(target[i + 1]) : -1;
    const int low = high >= 0 ? hexDigit(target[i + 2]) : -1;
    if (low < 0) {
      bad = true;
      return {};
    }
    path += static_cast<char>(high * 16 + low);
    i += 2;
  }
  // A NUL would cut the name short in system calls, which take C strings.
  if (path.find('\0') != std::string::npos || path.find('\\') != std::string::npos) {
    bad = true;
    return {};
  }
  // Every part of the decoded path, an escaped slash's too, is a name:
  // none may climb.
  std::filesystem::path file = folder;
  // Split after decoding, so "/a/%2e%2e/b" shows its ".." part here. Decoding is done once:
  // "%252e" becomes the plain name "%2e".
  std::istringstream parts(path);
  for (std::string part; std::getline(parts, part, '/');) {
    if (part == "..") {
      bad = true;
      return {};
    }
    // Empty parts are skipped, so "//a" is the same as "/a". A part holds no slash, so it cannot
    // be an absolute path, which would replace the folder in the join.
    if (!part.empty() && part != ".") file /= part;
  }
  std::error_code error;
  // The target "/" adds no part, so it ends up as the folder's own index.html.
  if (std::filesystem::is_directory(file, error)) file /= "index.html";
  // A link may lead out of the folder: the file's real place must be in it.
  const std::filesystem::path real = std::filesystem::canonical(file, error);
  if (error || !std::filesystem::is_regular_file(real, error)) return {};
  // Compared part by part, not as text: with the folder /srv/web, the file /srv/web2/a differs at
  // the second name, though its text begins the same. This needs folder_ to be canonical too, as
  // the constructor makes it.
  const auto [inFolder, inFile] = std::mismatch(folder.begin(), folder.end(), real.begin(), real.end());
  if (inFolder != folder.end()) return {};
  return real;
}

// Whatever is passed as extra must be whole header lines, each with its own line end, since the
// blank line that closes the head follows directly.
std::string head(const char* status, std::string_view type, std::size_t length, const char* extra = "") {
  std::ostringstream text;
  text << "HTTP/1.1 " << status << "\r\nContent-Type: " << type << "\r\nContent-Length: " << length
       << "\r\nCache-Control: no-store\r\nX-Content-Type-Options: nosniff\r\nConnection: close\r\n"
       << extra << "\r\n";
  return text.str();
}

}  // namespace

std::string_view mediaType(const std::filesystem::path& file) {
  static const std::map<std::string, std::string_view> types{
      {".html", "text/html; charset=utf-8"},   {".htm", "text/html; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"}, {".mjs", "text/javascript; charset=utf-8"},
      {".wasm", "application/wasm"},             {".css", "text/css; charset=utf-8"},
      {".json", "application/json"},             {".png", "image/png"},
      {".ico", "image/x-icon"},                  {".svg", "image/svg+xml"},
      {".txt", "text/plain; charset=utf-8"}};
  // The match is on the last ending and on its case: "a.js.map" and "A.HTML" are both served as
  // application/octet-stream. As head() sends nosniff, a script type missing from the table would
  // be refused by browsers.
  const auto found = types.find(file.extension().string());
  return found == types.end() ? "application/octet-stream" : found->second;
}

StaticServer::StaticServer(const std::filesystem::path& folder) {
  std::error_code error;
  folder_ = std::filesystem::canonical(folder, error);
  if (error || !std::filesystem::is_directory(folder_))
    throw std::runtime_error("no folder to serve at " + folder.string());
  // Non-blocking at both ends: stop() cannot hang on a full pipe, and run() can empty it without
  // waiting for more.
  if (pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) failed("pipe");
  listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listener_ < 0) failed("socket");
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;  // the system picks a free one
  if (bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) failed("bind 127.0.0.1");
  // From here on the system queues connections, so url() may be handed out before run() has begun.
  if (listen(listener_, 64) != 0) failed("listen");
  socklen_t size = sizeof address;
  // Asks which port was given, as the one bound was 0.
  if (getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size) != 0) failed("getsockname");
  port_ = ntohs(address.sin_port);
}

StaticServer::~StaticServer() {
  for (const int fd : {listener_, wake_[0], wake_[1]})
    if (fd >= 0) close(fd);
}

std::string StaticServer::url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }

void StaticServer::stop() {
  const char byte = 1;
  // write() may be called in a signal handler. The byte stays in the pipe, so a stop() that comes
  // before run() makes run() return at its first poll.
  [[maybe_unused]] const ssize_t ignored = write(wake_[1], &byte, 1);
}

void StaticServer::run() {
  using Clock = std::chrono::steady_clock;
  struct Client {
    int fd;
    std::string received;
    Clock::time_point lastHeard;
  };
  std::vector<Client> clients;
  for (;;) {
    // The order fixes the indexes used below: 0 is the pipe, 1 the listener, and client i is at i
    // + 2. New clients are added only after the loop over the old ones, so the two lists match.
    std::vector<pollfd> watched{{wake_[0], POLLIN, 0}, {listener_, POLLIN, 0}};
    for (const Client& client : clients) watched.push_back({client.fd, POLLIN, 0});
    // Wakes at least twice a second so that idle clients are noticed. An interrupted poll goes on
    // with all revents still 0, as if the time had run out.
    if (poll(watched.data(), watched.size(), 500) < 0 && errno != EINTR) failed("poll");
    if (watched[0].revents) break;
    const Clock::time_point now = Clock::now();
    std::vector<Client> staying;
    for (std::size_t i = 0; i < clients.size(); ++i) {
      Client& client = clients[i];
      bool done = false;
      if (watched[i + 2].revents) {
        client.lastHeard = now;
        char chunk[4096];
        const ssize_t n = recv(client.fd, chunk, sizeof chunk, 0);
        // 0 means the client closed its side, less than 0 an error; neither leaves anything to
        // answer.
        if (n <= 0) {
          done = true;
        } else {
          client.received.append(chunk, static_cast<std::size_t>(n));
          // Searches all that has been received, since the blank line may be split between two
          // reads.
          const std::size_t end = client.received.find("\r\n\r\n");
          if (end != std::string::npos) {
            answer(client.fd, std::string_view(client.received).substr(0, end));
            // One request ends the connection, as the head's "Connection: close" tells the client.
            done = true;
          } else if (client.received.size() > kLongestRequest) {
            sendAll(client.fd, head("431 Request Header Fields Too Large", "text/plain", 0));
            done = true;
          }
        }
      } else if (now - client.lastHeard > kIdle) {
        done = true;
      }
      if (done)
        close(client.fd);
      else
        staying.push_back(std::move(client));
    }
    clients = std::move(staying);
    if (watched[1].revents & POLLIN) {
      // Takes one connection a turn; others waiting make the next poll return at once.
      const int connection = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (connection >= 0) {
        // A client that stops reading must not hold the server for ever.
        const timeval timeout{10, 0};
        setsockopt(connection, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
        clients.push_back({connection, {}, now});
      }
    }
  }
  for (const Client& client : clients) close(client.fd);
  char drained[16];
  // Takes out the bytes stop() wrote, so that a later run() does not end at once.
  while (read(wake_[0], drained, sizeof drained) > 0) {
  }
}

void StaticServer::answer(int connection, std::string_view request) const {
  const std::string_view line = request.substr(0, request.find("\r\n"));
  const std::size_t space = line.find(' ');
  // For "GET /a.js HTTP/1.1" the spaces are at 3 and 9, so the target is the 5 characters from 4.
  // With fewer than two spaces this is npos and the request is refused.
  const std::size_t second = space == std::string_view::npos ? space : line.find(' ', space + 1);
  if (second == std::string_view::npos) {
    sendAll(connection, head("400 Bad Request", "text/plain", 0));
    return;
  }
  const std::string_view method = line.substr(0, space);
  const std::string_view target = line.substr(space + 1, second - space - 1);
  if (method != "GET" && method != "HEAD") {
    sendAll(connection, head("405 Method Not Allowed", "text/plain", 0, "Allow: GET, HEAD\r\n"));
    return;
  }
  bool bad = false;
  const std::filesystem::path file = fileFor(folder_, target, bad);
  if (bad) {
    sendAll(connection, head("400 Bad Request", "text/plain", 0));
    return;
  }
  std::ifstream in(file, std::ios::binary);
  // An empty path and a file that cannot be opened get the same answer.
  if (file.empty() || !in) {
    static constexpr std::string_view kNotFound = "Not found\n";
    sendAll(connection, head("404 Not Found", "text/plain; charset=utf-8", kNotFound.size()));
    if (method == "GET") sendAll(connection, kNotFound);
    return;
  }
  // Read whole before the head is sent, so that Content-Length is the size of the body that
  // follows. HEAD gets the same length without the body.
  const std::string body((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  sendAll(connection, head("200 OK", mediaType(file), body.size()));
  if (method == "GET") sendAll(connection, body);
}

}  // namespace webdrive
