// A plain blocking TCP client for the server tests: connect to loopback,
// send text, read what comes back within a bounded time.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>

namespace mg::nut {

class TestClient {
 public:
  // host: "127.0.0.1" or "::1".
  TestClient(const std::string& host, int port) {
    const bool v6 = host.find(':') != std::string::npos;
    fd_ = socket(v6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_storage a{};
    socklen_t len;
    if (v6) {
      auto& s = reinterpret_cast<sockaddr_in6&>(a);
      s.sin6_family = AF_INET6;
      s.sin6_port = htons(static_cast<uint16_t>(port));
      inet_pton(AF_INET6, host.c_str(), &s.sin6_addr);
      len = sizeof s;
    } else {
      auto& s = reinterpret_cast<sockaddr_in&>(a);
      s.sin_family = AF_INET;
      s.sin_port = htons(static_cast<uint16_t>(port));
      inet_pton(AF_INET, host.c_str(), &s.sin_addr);
      len = sizeof s;
    }
    connected_ = fd_ >= 0 && connect(fd_, reinterpret_cast<sockaddr*>(&a), len) == 0;
  }
  ~TestClient() {
    if (fd_ >= 0) close(fd_);
  }
  TestClient(const TestClient&) = delete;
  TestClient& operator=(const TestClient&) = delete;

  bool Connected() const { return connected_; }
  bool Send(const std::string& text) {
    return send(fd_, text.data(), text.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(text.size());
  }
  // Ends this side's sending (the server sees end of input).
  void HalfClose() { shutdown(fd_, SHUT_WR); }
  // Reads until `until` has arrived (returns everything read up to and
  // including it), the peer closed, or ms passed.
  std::string ReadUntil(const std::string& until, int ms = 2000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (buf_.find(until) == std::string::npos) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                            end - std::chrono::steady_clock::now()).count();
      if (left <= 0 || closed_) break;
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, static_cast<int>(left)) <= 0) break;
      char b[4096];
      const ssize_t n = recv(fd_, b, sizeof b, 0);
      if (n <= 0) closed_ = true;
      else buf_.append(b, static_cast<std::size_t>(n));
    }
    const auto at = buf_.find(until);
    const std::size_t take = at == std::string::npos ? buf_.size() : at + until.size();
    std::string out = buf_.substr(0, take);
    buf_.erase(0, take);
    return out;
  }
  std::string Ask(const std::string& line, int ms = 2000) {
    Send(line + "\n");
    return ReadUntil("\n", ms);
  }
  // True when the server has closed the connection within ms (whatever it
  // sent before is dropped).
  bool ClosedWithin(int ms) {
    ReadUntil(std::string(1, '\0'), ms);
    return closed_;
  }

 private:
  int fd_ = -1;
  bool connected_ = false;
  bool closed_ = false;
  std::string buf_;
};

}  // namespace mg::nut
