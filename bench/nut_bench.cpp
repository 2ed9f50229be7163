// The network server under load on loopback:
//  1. answers per second to GET VAR with 100 clients, each asking again as
//     soon as its answer is in;
//  2. the time from a status change published by the monitor to a client
//     that polls as fast as it can seeing the new ups.status (median and
//     99th percentile);
//  3. the whole path: the simulator program serving the UPS over RFC 2217
//     on loopback moves CTS, the real `mainsguardctl monitor --nut-listen`
//     gets the line event, and a client polling as fast as it can sees the
//     new ups.status (median and 99th percentile). Skipped when the two
//     programs are not built beside this one.
// Compare with a NUT installation's own delays: its drivers read the UPS
// every 2 s and upsmon asks every 5 s (1 s on battery).
//
// Usage: nut_bench [seconds for the load run] [status changes] [line changes]
// Default: 3 seconds, 200 changes, 100 line changes.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "net/nut_service.h"
#include "tests/e2e/child_process.h"

namespace {

using Clock = std::chrono::steady_clock;

int Connect(int port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  inet_pton(AF_INET, "127.0.0.1", &a.sin_addr);
  if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return -1;
  const int one = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  return fd;
}

const std::string kAsk = "GET VAR mainsguard ups.status\n";

double Throughput(int port, int clients, int seconds) {
  std::vector<int> fds;
  for (int i = 0; i < clients; ++i) fds.push_back(Connect(port));
  for (int fd : fds)
    if (fd < 0 || send(fd, kAsk.data(), kAsk.size(), MSG_NOSIGNAL) < 0) return -1;
  std::vector<pollfd> p;
  for (int fd : fds) p.push_back({fd, POLLIN, 0});
  long answers = 0;
  const auto end = Clock::now() + std::chrono::seconds(seconds);
  const auto start = Clock::now();
  char buf[4096];
  while (Clock::now() < end) {
    if (poll(p.data(), p.size(), 1000) <= 0) break;
    for (auto& q : p) {
      if (!(q.revents & POLLIN)) continue;
      const ssize_t n = recv(q.fd, buf, sizeof buf, 0);
      if (n <= 0) return -1;
      answers += std::count(buf, buf + n, '\n');
      send(q.fd, kAsk.data(), kAsk.size(), MSG_NOSIGNAL);
    }
  }
  const double secs = std::chrono::duration<double>(Clock::now() - start).count();
  for (int fd : fds) close(fd);
  return answers / secs;
}

std::vector<double> ChangeLatencies(mg::nut::Service& service, int port, int changes) {
  const int fd = Connect(port);
  std::vector<double> us;
  char buf[512];
  for (int i = 0; i < changes; ++i) {
    const bool ob = i % 2 == 0;
    const std::string want = ob ? "\"OB\"" : "\"OL\"";
    const auto t0 = Clock::now();
    service.Status().Update([&](mg::nut::UpsStatus& s) { s.onBattery = ob; });
    for (;;) {
      send(fd, kAsk.data(), kAsk.size(), MSG_NOSIGNAL);
      const ssize_t n = recv(fd, buf, sizeof buf - 1, 0);
      if (n <= 0) return us;
      buf[n] = 0;
      if (std::string(buf).find(want) != std::string::npos) break;
    }
    us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  close(fd);
  return us;
}

// Asks on fd until the answer holds want; false when the connection failed.
bool PollUntil(int fd, const std::string& want) {
  char buf[512];
  for (;;) {
    if (send(fd, kAsk.data(), kAsk.size(), MSG_NOSIGNAL) < 0) return false;
    const ssize_t n = recv(fd, buf, sizeof buf - 1, 0);
    if (n <= 0) return false;
    buf[n] = 0;
    if (std::string(buf).find(want) != std::string::npos) return true;
  }
}

void Report(const char* what, std::vector<double> us) {
  if (us.empty()) {
    std::printf("%s: no measurement\n", what);
    return;
  }
  std::sort(us.begin(), us.end());
  std::printf("%s: median %.0f us, 99th percentile %.0f us (%zu changes)\n", what, us[us.size() / 2],
              us[std::min(us.size() - 1, us.size() * 99 / 100)], us.size());
}

// Measurement 3. The programs are looked up beside this one in the build tree.
std::vector<double> LineToClientLatencies(int changes) {
  namespace fs = std::filesystem;
  const fs::path build = fs::read_symlink("/proc/self/exe").parent_path().parent_path();
  const fs::path simPath = build / "sim" / "mainsguard-ups-sim";
  const fs::path ctlPath = build / "ctl" / "mainsguardctl";
  if (!fs::exists(simPath) || !fs::exists(ctlPath)) {
    std::fprintf(stderr, "nut_bench: %s or %s not built: no end-to-end figure\n", simPath.c_str(),
                 ctlPath.c_str());
    return {};
  }
  const mg::TempRoot root("mg-nut-bench");
  mg::ChildProcess sim;
  sim.PipeInput();
  if (!sim.Start(simPath, {"--root", root.Path().string(), "--port", "COM1", "--listen", "127.0.0.1:0",
                           "--log", (root.Path() / "sim.log").string()}) ||
      sim.FirstLine(5000).rfind("rfc2217://", 0) != 0) {
    std::fprintf(stderr, "nut_bench: the simulator did not start\n");
    return {};
  }
  mg::ChildProcess monitor;
  monitor.CaptureErr();
  monitor.NullInput();
  // A dry run whatever happens: nothing here may shut the machine down.
  monitor.Start(ctlPath, {"--root", root.Path().string(), "monitor", "--nut-listen", "127.0.0.1:0"},
                {"MAINSGUARD_SHUTDOWN=dry-run", "MAINSGUARD_ROOT=",
                 "XDG_CONFIG_HOME=" + (root.Path() / "config").string()});
  const std::string mark = "to NUT clients on ";
  if (!monitor.WaitForErr(mark, 20000) || !monitor.WaitForErr("\n", 1000)) {
    std::fprintf(stderr, "nut_bench: the monitor did not start serving:\n%s", monitor.SeenErr().c_str());
    return {};
  }
  // "... to NUT clients on 127.0.0.1:<port>": the port the server bound.
  const std::string on = mark + "127.0.0.1:";
  const std::size_t at = monitor.SeenErr().find(on);
  if (at == std::string::npos) {
    std::fprintf(stderr, "nut_bench: no loopback address in:\n%s", monitor.SeenErr().c_str());
    return {};
  }
  const int fd = Connect(std::stoi(monitor.SeenErr().substr(at + on.size())));
  std::vector<double> us;
  if (fd < 0 || !PollUntil(fd, "\"OL\"")) return us;
  for (int i = 0; i < changes; ++i) {
    const bool ob = i % 2 == 0;
    const auto t0 = Clock::now();
    sim.Send(ob ? "cts 0\n" : "cts 1\n");
    if (!PollUntil(fd, ob ? "\"OB\"" : "\"OL\"")) break;
    us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (i % 20 == 0) monitor.WaitForErr("\x01", 1);  // keeps its log pipe drained
  }
  close(fd);
  monitor.Signal(SIGTERM);
  monitor.Wait(20000);
  return us;
}

}  // namespace

int main(int argc, char** argv) {
  const int seconds = argc > 1 ? std::atoi(argv[1]) : 3;
  const int changes = argc > 2 ? std::atoi(argv[2]) : 200;
  const int lineChanges = argc > 3 ? std::atoi(argv[3]) : 100;
  mg::nut::ServiceOptions o;
  o.server.listen = {"127.0.0.1:0"};
  o.server.maxClients = 128;
  mg::nut::Service service(o);
  service.Status().Update([](mg::nut::UpsStatus& s) { s.stale = false; });
  std::string error;
  if (!service.Start(error)) {
    std::fprintf(stderr, "nut_bench: %s\n", error.c_str());
    return 1;
  }
  const int port = service.GetServer().Ports()[0];

  const double rate = Throughput(port, 100, seconds);
  std::printf("GET VAR answers per second, 100 clients: %.0f\n", rate);

  Report("published status change to a polling client", ChangeLatencies(service, port, changes));
  service.Stop();
  Report("line change at the simulator (RFC 2217) to a polling client of the monitor",
         LineToClientLatencies(lineChanges));
  std::printf("for comparison: driver poll 2 s, upsmon poll 5 s (1 s on battery)\n");
  return 0;
}
