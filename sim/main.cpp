// mainsguard-ups-sim: the simulated UPS as a program on a pseudo-terminal
// or, with --listen, as a network serial server (see network_serve.h).
// Bytes from the program are fed to the device model with their arrival
// time; reply bytes are written when due (19200-baud pace unless
// --full-speed). While no one has the terminal open, the master reports a
// hang-up (EIO); the loop then looks again every 20 ms instead of spinning,
// and drops replies nobody is there to read.
#include <poll.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/linux/system_linux.h"
#include "platform/linux/termination_signals.h"
#include "sim/lib/network_serve.h"
#include "sim/lib/pty_port.h"
#include "sim/lib/sim_options.h"
#include "sim/lib/upgrade_image_file.h"
#include "sim/lib/ups_memory.h"
#include "sim/lib/ups_simulator.h"

namespace {

// The monotonic clock does not jump when the wall clock is set, so due times keep their order.
std::int64_t MonotonicUs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

void SleepMs(int ms) {
  timespec ts{ms / 1000, (ms % 1000) * 1000000L};
  nanosleep(&ts, nullptr);
}

}  // namespace

int main(int argc, char** argv) {
  using namespace mg::sim;
  SimOptions opt;
  std::string error;
  if (!ParseSimOptions(std::vector<std::string>(argv + 1, argv + argc), &opt, &error)) {
    std::fprintf(stderr, "mainsguard-ups-sim: %s\n", error.c_str());
    return 2;
  }
  if (opt.help) {
    std::fputs(SimHelpText().c_str(), stdout);
    return 0;
  }
  if (!opt.writeImage.empty()) {
    if (!WriteUpgradeImageFile(opt.writeImage, &error)) {
      std::fprintf(stderr, "mainsguard-ups-sim: %s\n", error.c_str());
      return 1;
    }
    return 0;
  }
  UpsMemoryFile memory(UpsMemoryPath(opt.root, std::getenv("MAINSGUARD_ROOT")), [](const std::string& m) {
    std::fprintf(stderr, "mainsguard-ups-sim: %s\n", m.c_str());
  });
  // Start receives opt by pointer, so it comes before opt.ups is copied into the simulator; a
  // change made to opt.ups after that copy would not reach it.
  memory.Start(&opt);

  FILE* log = stderr;
  if (!opt.logFile.empty()) {
    log = std::fopen(opt.logFile.c_str(), "a");
    if (!log) {
      std::fprintf(stderr, "mainsguard-ups-sim: cannot open log %s: %s\n", opt.logFile.c_str(),
                   std::strerror(errno));
      return 2;
    }
  }

  const std::string root = opt.root.empty() ? mg::LinuxSystemInfo().MachineRoot() : opt.root;
  const std::string linkPath = root + "/ports/" + opt.port;

  // SIGTERM and SIGINT end the loops below in order (the port link goes);
  // a client that vanishes mid-write is a dropped client, not our end.
  mg::TerminationSignals signals;
  signal(SIGPIPE, SIG_IGN);

  if (opt.listenPort >= 0) {
    Listener listener = OpenListener(opt.listenHost, opt.listenPort);
    if (listener.fd < 0) {
      std::fprintf(stderr, "mainsguard-ups-sim: %s\n", listener.error.c_str());
      return 1;
    }
    if (!PlacePortLink(listener.url, linkPath, &error)) {
      std::fprintf(stderr, "mainsguard-ups-sim: %s\n", error.c_str());
      return 2;
    }
    // Printed only once the link is in place, so whoever waits for this line can use the link at
    // once. The flush matters when stdout is a pipe, where the line would otherwise sit in the
    // buffer.
    std::printf("%s\n", listener.url.c_str());
    std::fflush(stdout);
    UpsSimulator ups(opt.ups);
    memory.Attach(ups);
    ups.Log().SetSink([&](const LogEntry& e) {
      // Each line is flushed as it is written, so a log file can be followed live and keeps its
      // last lines if the process is killed.
      std::fprintf(log, "%s\n", CommandLog::Describe(e).c_str());
      std::fflush(log);
    });
    std::fprintf(log, "mainsguard-ups-sim: firmware %s%s on %s as %s\n", opt.ups.firmware.c_str(),
                 opt.ups.bootLoader ? " (boot loader)" : "", listener.url.c_str(), linkPath.c_str());
    std::fflush(log);
    ServeNetwork(opt, listener, ups, STDIN_FILENO, stdout, log, signals.ReadFd());
    RemovePortLink(listener.url, linkPath);
    close(listener.fd);
    std::fprintf(log, "mainsguard-ups-sim: stopped, %d commands received\n", ups.CommandsReceived());
    if (log != stderr) std::fclose(log);
    return 0;
  }

  PtyPort pty = OpenPtyPort();
  if (pty.masterFd < 0) {
    std::fprintf(stderr, "mainsguard-ups-sim: %s\n", pty.error.c_str());
    return 1;
  }
  if (!PlacePortLink(pty.slavePath, linkPath, &error)) {
    std::fprintf(stderr, "mainsguard-ups-sim: %s\n", error.c_str());
    return 2;
  }

  std::printf("%s\n", pty.slavePath.c_str());
  std::fflush(stdout);

  // Device time starts near 0 here. Receive, TakeDue and the due times must all use this one
  // clock, or comparing now with what is due would mean nothing.
  const std::int64_t t0 = MonotonicUs();
  auto now = [&] { return MonotonicUs() - t0; };
  UpsSimulator ups(opt.ups);
  memory.Attach(ups);
  ups.Log().SetSink([&](const LogEntry& e) {
    std::fprintf(log, "%s\n", CommandLog::Describe(e).c_str());
    std::fflush(log);
  });
  std::fprintf(log, "mainsguard-ups-sim: firmware %s%s on %s as %s\n", opt.ups.firmware.c_str(),
               opt.ups.bootLoader ? " (boot loader)" : "", pty.slavePath.c_str(), linkPath.c_str());
  std::fflush(log);

  std::string out;  // due bytes the terminal has not taken yet
  bool peer = false;
  for (;;) {
    const std::int64_t next = ups.NextDueUs();
    // The wait ends when the next byte is due, but lasts at most 50 ms. It is rounded up: a byte
    // due in 1200 us gives (1200 + 999) / 1000 = 2 ms, and one due in 400 us gives 1. Rounded
    // down, the latter would be 0 and the loop would spin until the byte is due.
    int timeoutMs = 50;
    if (!out.empty()) timeoutMs = 1;
    else if (next != INT64_MAX) timeoutMs = static_cast<int>(std::clamp<std::int64_t>((next - now() + 999) / 1000, 0, 50));
    // POLLOUT is asked for only while bytes wait to be written; a terminal with room would
    // otherwise end every poll at once.
    pollfd fds[2] = {{pty.masterFd, static_cast<short>(POLLIN | (out.empty() ? 0 : POLLOUT)), 0},
                     {signals.ReadFd(), POLLIN, 0}};
    const pollfd& p = fds[0];
    const int r = poll(fds, 2, timeoutMs);
    // An interrupted poll is no failure: revents are still 0 from the initializer, so the pass
    // goes on as if it had timed out.
    if (r < 0 && errno != EINTR) break;
    if (fds[1].revents != 0) break;

    bool hungUp = (p.revents & POLLHUP) != 0;
    // Input is read even when a hang-up is reported with it, so commands sent just before the
    // close still reach the simulator and its log.
    if (p.revents & POLLIN) {
      unsigned char buf[4096];
      const ssize_t n = read(pty.masterFd, buf, sizeof buf);
      if (n > 0) {
        // All bytes of one read get the same arrival time, taken after the read.
        const std::int64_t t = now();
        if (!peer) {
          peer = true;
          std::fprintf(log, "%.6f the program is on the line\n", t / 1e6);
        }
        for (ssize_t i = 0; i < n; ++i) ups.Receive(buf[i], t);
        ups.FlushIgnored();
      } else if (n < 0 && errno == EIO) {
        hungUp = true;
      }
    }
    if (hungUp) {
      if (peer) {
        std::fprintf(log, "%.6f terminal closed by the program\n", now() / 1e6);
        std::fflush(log);
      }
      peer = false;
      // out holds bytes already taken from the simulator, so it must be emptied along with the
      // simulator's own queue, or the next program to open the terminal would get the tail of an
      // old reply.
      ups.DropPendingReplies();
      out.clear();
      SleepMs(20);
      continue;
    }
    out += ups.TakeDue(now());
    if (!out.empty()) {
      const ssize_t w = write(pty.masterFd, out.data(), out.size());
      // A write may take only part of the bytes; the rest stays at the front of out, ahead of
      // those that fall due later.
      if (w > 0) out.erase(0, static_cast<size_t>(w));
    }
  }

  RemovePortLink(pty.slavePath, linkPath);
  close(pty.masterFd);
  std::fprintf(log, "mainsguard-ups-sim: stopped, %d commands received\n", ups.CommandsReceived());
  if (log != stderr) std::fclose(log);
  return 0;
}
