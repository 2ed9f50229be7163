#pragma once
// A network serial server in the test process, on a free loopback port,
// serving one client at a time on its own thread. In Normal mode it speaks
// the protocol through the simulator's server object; the other modes are
// the faults a link must survive. The test plays the serial device: it
// reads what arrived (Received), puts bytes and lines on the far end, and
// can drop the connection or write raw bytes to it.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/rfc2217_codec.h"
#include "sim/lib/rfc2217_server.h"

namespace mg::testing {

class FakeRfc2217Server {
 public:
  enum class Mode {
    Normal,     // a well-behaved server
    Silent,     // accepts the connection, never says a word
    Refuse,     // refuses the serial port option
    NoState,    // answers every setting but never sends a modem state
    CloseAtOnce // accepts and closes
  };

  explicit FakeRfc2217Server(Mode mode = Mode::Normal) : mode_(mode) {
    listen_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(listen_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    listen(listen_, 4);
    socklen_t len = sizeof a;
    getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    thread_ = std::thread([this] { Run(); });
  }
  ~FakeRfc2217Server() {
    stop_ = true;
    thread_.join();
    if (client_ >= 0) close(client_);
    close(listen_);
  }

  int Port() const { return port_; }
  std::string Url() const { return "rfc2217://127.0.0.1:" + std::to_string(port_); }

  void SetLines(bool cts, bool cd) {
    std::lock_guard<std::mutex> lock(m_);
    lines_ = {cts, cd};
    if (proto_) proto_->SetLines(lines_);
  }
  void SendData(const std::string& bytes) {
    std::lock_guard<std::mutex> lock(m_);
    if (proto_) proto_->SendData(bytes);
  }
  void SendRaw(const std::string& bytes) {
    std::lock_guard<std::mutex> lock(m_);
    raw_ += bytes;
  }
  void DropClient() { drop_ = true; }
  // While held, modem states are left out of what the server sends (as
  // from a server slow to send the state), and they are not sent later.
  void HoldStates(bool hold) { holdStates_ = hold; }
  // Stops reading from the client (its sends then back up).
  void StopReading() { deaf_ = true; }
  // Data bytes the device got (unescaped), everything the client sent.
  std::string Received() {
    std::lock_guard<std::mutex> lock(m_);
    return received_;
  }
  std::string RawReceived() {
    std::lock_guard<std::mutex> lock(m_);
    return rawReceived_;
  }
  int Dtr() {
    std::lock_guard<std::mutex> lock(m_);
    return proto_ ? proto_->Dtr() : lastDtr_;
  }
  std::uint32_t Baud() {
    std::lock_guard<std::mutex> lock(m_);
    return proto_ ? proto_->Baud() : 0;
  }
  int Connections() const { return connections_; }

 private:
  void Run() {
    while (!stop_) {
      pollfd fds[2] = {{listen_, POLLIN, 0}, {deaf_ ? -1 : client_, POLLIN, 0}};
      poll(fds, 2, 5);
      if (client_ >= 0 && !deaf_ && (fds[1].revents & (POLLIN | POLLHUP | POLLERR))) {
        char buf[4096];
        const ssize_t n = recv(client_, buf, sizeof buf, MSG_DONTWAIT);
        if (n <= 0) {
          Drop();
          continue;
        }
        std::lock_guard<std::mutex> lock(m_);
        rawReceived_.append(buf, static_cast<size_t>(n));
        if (proto_) proto_->Receive(std::string_view(buf, static_cast<size_t>(n)), &received_);
      }
      if (drop_.exchange(false)) Drop();
      if (fds[0].revents & POLLIN) Accept();  // after a closed client was noticed
      Flush();
    }
  }

  void Accept() {
    const int c = accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
    if (c < 0) return;
    // A client that closed and connected again at once: its end may have
    // come in with the new connection, before this loop read it.
    if (client_ >= 0) {
      char b;
      if (recv(client_, &b, 1, MSG_PEEK | MSG_DONTWAIT) == 0) Drop();
    }
    if (client_ >= 0 || mode_ == Mode::CloseAtOnce) {
      close(c);
      ++connections_;
      return;
    }
    client_ = c;
    ++connections_;
    std::lock_guard<std::mutex> lock(m_);
    if (mode_ == Mode::Normal || mode_ == Mode::NoState) {
      proto_ = std::make_unique<sim::Rfc2217Server>();
      raw_ += proto_->Start(lines_);
    } else if (mode_ == Mode::Refuse) {
      raw_ += rfc2217::Negotiation(rfc2217::kDont, rfc2217::kOptComPort) +
              rfc2217::Negotiation(rfc2217::kWont, rfc2217::kOptComPort);
    }
  }

  void Drop() {
    if (client_ < 0) return;
    close(client_);
    client_ = -1;
    std::lock_guard<std::mutex> lock(m_);
    if (proto_) lastDtr_ = proto_->Dtr();
    proto_.reset();
    raw_.clear();
  }

  void Flush() {
    std::lock_guard<std::mutex> lock(m_);
    if (client_ < 0) return;
    if (proto_) {
      std::string o = proto_->TakeOutput();
      if (mode_ == Mode::NoState || holdStates_) o = WithoutModemState(o);
      raw_ += o;
    }
    while (!raw_.empty()) {
      const ssize_t w = send(client_, raw_.data(), raw_.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
      if (w <= 0) break;
      raw_.erase(0, static_cast<size_t>(w));
    }
  }

  // Removes the modem-state notifications (IAC SB 44 107 x IAC SE).
  static std::string WithoutModemState(const std::string& s) {
    const std::string head = {'\xff', '\xfa', ',', 'k'};
    std::string out = s;
    for (size_t at; (at = out.find(head)) != std::string::npos;) out.erase(at, 7);
    return out;
  }

  Mode mode_;
  int listen_ = -1;
  int client_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<bool> drop_{false};
  std::atomic<bool> holdStates_{false};
  std::atomic<bool> deaf_{false};
  std::atomic<int> connections_{0};
  std::thread thread_;
  std::mutex m_;
  std::unique_ptr<sim::Rfc2217Server> proto_;
  sim::UpsLines lines_;
  std::string raw_;
  std::string received_;
  std::string rawReceived_;
  int lastDtr_ = -1;
};

}  // namespace mg::testing
