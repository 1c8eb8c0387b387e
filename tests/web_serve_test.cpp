// tools/web_serve.py, the web build's file server, as a browser sees it: started as
// scripts/run --web starts it, asked over TCP, its answers read back.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

// The port of an address as web_serve prints it (http://127.0.0.1:PORT/ and
// a newline), or 0 where it is not one.
int portOf(const std::string& line) {
  const std::string start = "http://127.0.0.1:", end = "/\n";
  if (!line.starts_with(start) || !line.ends_with(end)) return 0;
  const std::string digits = line.substr(start.size(), line.size() - start.size() - end.size());
  // At most five digits keeps stoi within int's range; 70000 passes this line and is turned into 0
  // by the check against 65536.
  if (digits.empty() || digits.size() > 5 || digits.find_first_not_of("0123456789") != std::string::npos) return 0;
  const int port = std::stoi(digits);
  return port < 65536 ? port : 0;
}

struct Answer {
  int status = 0;
  std::string type;
  std::string length;
  std::string body;
};

// A folder like the web build's, with a file beside it that must stay
// unserved, and a link inside that leads to it; and a folder beside it whose
// name begins with the folder's, with a link into it.
class Site {
 public:
  Site() {
    char name[] = "/tmp/web-serve-test-XXXXXX";
    root_ = mkdtemp(name);
    fs::create_directory(folder());
    write(folder() / "index.html", "<!DOCTYPE html><title>Form1</title>");
    write(folder() / "newton-fractal.js", "console.log(1);");
    write(folder() / "newton-fractal.wasm", std::string("\0asm\1\0\0\0", 8));
    write(folder() / "newton-fractal.png", "\x89PNG");
    write(folder() / "favicon.ico", "ICO");
    write(folder() / "icon.svg", "<svg/>");
    write(folder() / "data.bin", "bytes");
    fs::create_directory(folder() / "sub");
    write(folder() / "sub" / "page.html", "sub page");
    write(root_ / "secret.txt", "secret");
    fs::create_symlink("../secret.txt", folder() / "link.txt");
    fs::create_directory(root_ / "web-old");
    write(root_ / "web-old" / "old.txt", "secret of the old site");
    fs::create_symlink("../web-old/old.txt", folder() / "old.txt");
  }
  ~Site() { fs::remove_all(root_); }
  fs::path folder() const { return root_ / "web"; }

 private:
  // The temporary stream closes at the end of the statement, so the bytes are in the file before
  // the server starts.
  static void write(const fs::path& file, const std::string& bytes) { std::ofstream(file, std::ios::binary) << bytes; }
  fs::path root_;
};

// web_serve on the site, and its address as it printed it.
class WebServe : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    site_ = new Site;
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    pid_ = fork();
    if (pid_ == 0) {
      dup2(out[1], STDOUT_FILENO);
      close(out[0]);
      close(out[1]);
      // Python writes its output through a buffer unless told otherwise:
      // the server must flush its address itself.
      unsetenv("PYTHONUNBUFFERED");
      execlp("python3", "python3", NEWTON_FRACTAL_WEB_SERVE, site_->folder().c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    close(out[1]);
    FILE* printed = fdopen(out[0], "r");
    char line[256] = "";
    // The first line comes as soon as it listens, though it goes on running:
    // it must not wait in a buffer.
    pollfd ready{out[0], POLLIN, 0};
    if (poll(&ready, 1, 10000) != 1 || !std::fgets(line, sizeof line, printed)) line[0] = 0;
    std::fclose(printed);
    url_ = line;
  }
  static void TearDownTestSuite() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      int status;
      waitpid(pid_, &status, 0);
    }
    delete site_;
  }

  static Answer ask(const std::string& request) {
    const int port = portOf(url_);
    if (port == 0) return {};
    const int socketFd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    if (connect(socketFd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
      close(socketFd);
      return {};
    }
    const std::string text = request + "\r\nHost: 127.0.0.1\r\n\r\n";
    send(socketFd, text.data(), text.size(), MSG_NOSIGNAL);
    std::string reply;
    char chunk[4096];
    for (ssize_t n; (n = recv(socketFd, chunk, sizeof chunk, 0)) > 0;) reply.append(chunk, static_cast<std::size_t>(n));
    close(socketFd);

    Answer answer;
    const std::size_t headEnd = reply.find("\r\n\r\n");
    if (headEnd == std::string::npos || !(reply.starts_with("HTTP/1.0 ") || reply.starts_with("HTTP/1.1 "))) return {};
    answer.status = std::stoi(reply.substr(9, 3));
    const std::string head = reply.substr(0, headEnd + 2);
    // A header's name in any case, as HTTP has it.
    std::string lowerHead = head;
    for (char& c : lowerHead) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const auto header = [&](std::string name) {
      for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      const std::size_t at = lowerHead.find("\r\n" + name + ": ");
      if (at == std::string::npos) return std::string();
      const std::size_t from = at + name.size() + 4;
      return head.substr(from, head.find("\r\n", from) - from);
    };
    answer.type = header("Content-Type");
    answer.length = header("Content-Length");
    answer.body = reply.substr(headEnd + 4);
    return answer;
  }

  static inline Site* site_ = nullptr;
  static inline pid_t pid_ = -1;
  static inline std::string url_;
};

TEST_F(WebServe, PrintsItsAddressOnALineOfItsOwn) {
  EXPECT_NE(portOf(url_), 0) << url_;
}

// Bound to 127.0.0.1 alone, not to every address: another loopback address
// of this machine, which any address would include, reaches nothing.
TEST_F(WebServe, ListensOn127001Alone) {
  const int port = portOf(url_);
  ASSERT_NE(port, 0) << url_;
  const int socketFd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(0x7F000002);  // 127.0.0.2
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  EXPECT_NE(connect(socketFd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  close(socketFd);
  EXPECT_EQ(ask("GET / HTTP/1.1").status, 200) << "while 127.0.0.1 is served";
}

// A request refused: an error status, or no HTTP answer at all.
constexpr int kRefused = -1;

struct Case {
  const char* request;
  int status;  // or kRefused
  const char* type;  // "" where any
  std::string body;  // "-" where any
};

TEST_F(WebServe, AnswersEachRequestAsAStaticServerMust) {
  const std::string wasm("\0asm\1\0\0\0", 8);
  const Case cases[] = {
      {"GET / HTTP/1.1", 200, "text/html; charset=utf-8", "<!DOCTYPE html><title>Form1</title>"},
      {"GET /index.html?v=1#top HTTP/1.1", 200, "text/html; charset=utf-8", "-"},
      {"GET /newton-fractal.js HTTP/1.1", 200, "text/javascript; charset=utf-8", "console.log(1);"},
      // The type WebAssembly.instantiateStreaming insists on, and every byte.
      {"GET /newton-fractal.wasm HTTP/1.1", 200, "application/wasm", wasm},
      {"GET /newton-fractal.png HTTP/1.1", 200, "image/png", "\x89PNG"},
      {"GET /favicon.ico HTTP/1.1", 200, "image/x-icon", "ICO"},
      {"GET /icon.svg HTTP/1.1", 200, "image/svg+xml", "<svg/>"},
      {"GET /data.bin HTTP/1.1", 200, "application/octet-stream", "bytes"},
      {"GET /sub/page.html HTTP/1.1", 200, "text/html; charset=utf-8", "sub page"},
      {"GET /new%74on-fractal.js HTTP/1.1", 200, "text/javascript; charset=utf-8", "console.log(1);"},
      {"GET /sub/./page.html HTTP/1.1", 200, "", "sub page"},
      {"HEAD /newton-fractal.wasm HTTP/1.1", 200, "application/wasm", ""},
      {"GET /missing.js HTTP/1.1", 404, "", "-"},
      {"GET /sub/ HTTP/1.1", 404, "", "-"},  // a folder without an index
      // Nothing outside the folder, however the path is written.
      {"GET /../secret.txt HTTP/1.1", kRefused, "", "-"},
      {"GET /sub/../../secret.txt HTTP/1.1", kRefused, "", "-"},
      {"GET /%2e%2e/secret.txt HTTP/1.1", kRefused, "", "-"},
      {"GET /%2E%2E%2Fsecret.txt HTTP/1.1", kRefused, "", "-"},
      {"GET /sub/..%2f..%2fsecret.txt HTTP/1.1", kRefused, "", "-"},
      {"GET /..\\secret.txt HTTP/1.1", kRefused, "", "-"},
      {"GET /link.txt HTTP/1.1", 404, "", "-"},
      {"GET /old.txt HTTP/1.1", 404, "", "-"},  // a link into web-old, beside web
      {"GET /index.html%00.js HTTP/1.1", kRefused, "", "-"},
      {"GET /%zz HTTP/1.1", kRefused, "", "-"},
      {"GET /%4 HTTP/1.1", kRefused, "", "-"},
      {"GET index.html HTTP/1.1", kRefused, "", "-"},
      {"GET HTTP/1.1", kRefused, "", "-"},
      {"POST / HTTP/1.1", kRefused, "", "-"},
      {"PUT /new.html HTTP/1.1", kRefused, "", "-"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.request);
    const Answer answer = ask(c.request);
    if (c.status == kRefused) {
      EXPECT_TRUE(answer.status == 0 || answer.status >= 400) << answer.status;
    } else {
      EXPECT_EQ(answer.status, c.status);
    }
    if (*c.type) {
      EXPECT_EQ(answer.type, c.type);
    }
    if (c.body != "-") {
      EXPECT_EQ(answer.body, c.body);
    }
    EXPECT_EQ(answer.body.find("secret"), std::string::npos);
    if (c.status == 200 && std::string(c.request).starts_with("HEAD")) {
      EXPECT_EQ(answer.length, std::to_string(wasm.size())) << "HEAD gives the length GET would";
    }
  }
  EXPECT_FALSE(fs::exists(site_->folder() / "new.html"));
}

}  // namespace
