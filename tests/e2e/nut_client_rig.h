// Debian's NUT clients in the end-to-end tests: upsc run once, and upsmon
// run in the foreground as a secondary on a private configuration and
// state directory, its shutdown command replaced by one that only writes a
// file. Shared by the tests against the scripted server and those against
// the real monitor.
#pragma once

#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/child_process.h"

namespace mg {

inline const char* const kUpsc = "/bin/upsc";

inline bool HaveUpsc() { return access(kUpsc, X_OK) == 0; }

inline std::string FindUpsmon() {
  // Debian's /sbin/upsmon is a wrapper that refuses to run unless the
  // system's nut.conf enables it; the program itself lives here.
  for (const char* p : {"/lib/nut/upsmon", "/usr/lib/nut/upsmon", "/sbin/upsmon"})
    if (access(p, X_OK) == 0) return p;
  return {};
}

// Runs upsc with args; its standard output.
inline std::string Upsc(const std::vector<std::string>& args, int* exitCode = nullptr) {
  ChildProcess c;
  if (!c.Start(kUpsc, args)) return "<upsc did not start>";
  c.WaitFor(std::string(1, '\0'), 5000);  // to the end of its output
  const int rc = c.Wait();
  if (exitCode) *exitCode = rc;
  return c.Seen();
}

// Asks upsc for one variable until it answers `want` (bounded); true when it did.
inline bool UpscSees(const std::string& ups, const std::string& var, const std::string& want, int ms) {
  for (int waited = 0; waited < ms; waited += 100) {
    if (Upsc({ups, var}) == want) return true;
    usleep(100 * 1000);
  }
  return false;
}

inline void WriteFile(const std::filesystem::path& p, const std::string& text, mode_t mode) {
  std::ofstream(p) << text;
  chmod(p.c_str(), mode);
}

// One upsmon secondary at a time. upsmon 2.8 keeps its PID file in the
// system's run directory whatever the environment says, and refuses to
// start while another instance runs, so the rig holds a lock for its life.
class UpsmonRig {
 public:
  explicit UpsmonRig(std::filesystem::path dir) : dir_(std::move(dir)) {}
  ~UpsmonRig() {
    process_.Stop();
    if (lock_ >= 0) close(lock_);
  }

  // Empty when upsmon can run here; otherwise why not (a reason to skip).
  std::string Prepare() {
    program_ = FindUpsmon();
    if (program_.empty()) return "nut-client is not installed (./test.sh installs it)";
    lock_ = open("/tmp/mainsguard-upsmon-e2e.lock", O_CREAT | O_RDWR | O_CLOEXEC, 0600);
    if (lock_ < 0 || flock(lock_, LOCK_EX) != 0) return "cannot take the upsmon test lock";
    if (RealUpsmonRunning()) return "an upsmon of this machine is running";
    std::filesystem::create_directories(dir_ / "conf");
    std::filesystem::create_directories(dir_ / "state");
    return {};
  }

  // Starts upsmon watching `ups` ("name@host:port") as user mon/password.
  bool Start(const std::string& ups, const std::string& password, int hostSyncS) {
    std::ostringstream conf;
    conf << "MONITOR " << ups << " 1 mon \"" << password << "\" secondary\n"
         << "MINSUPPLIES 1\n"
         // Never a real shutdown: the command only writes a file.
         << "SHUTDOWNCMD \"/bin/sh -c 'echo shut down >> " << (dir_ / "shutdown-ran").string() << "'\"\n"
         << "POLLFREQ 1\nPOLLFREQALERT 1\nDEADTIME 10\nFINALDELAY 0\n"
         << "HOSTSYNC " << hostSyncS << "\n"
         << "POWERDOWNFLAG " << (dir_ / "state" / "killpower").string() << "\n";
    // Its notices to the log only: by default upsmon also writes them to
    // every terminal of the machine (wall).
    for (const char* type : {"ONLINE", "ONBATT", "LOWBATT", "FSD", "COMMOK", "COMMBAD", "SHUTDOWN",
                             "REPLBATT", "NOCOMM", "NOPARENT"}) {
      conf << "NOTIFYFLAG " << type << " SYSLOG\n";
    }
    WriteFile(dir_ / "conf" / "upsmon.conf", conf.str(), 0600);
    // -F: stay in the foreground; -p: one process, so no user switch is
    // needed to reach the temporary directory.
    return process_.Start(program_, {"-F", "-p"},
                          {"NUT_CONFPATH=" + (dir_ / "conf").string(),
                           "NUT_STATEPATH=" + (dir_ / "state").string(),
                           "NUT_ALTPIDPATH=" + (dir_ / "state").string()});
  }

  bool ShutdownRan(int ms) const {
    for (int waited = 0; waited < ms; waited += 100) {
      if (std::filesystem::exists(dir_ / "shutdown-ran")) return true;
      usleep(100 * 1000);
    }
    return false;
  }
  bool ShutdownRan() const { return std::filesystem::exists(dir_ / "shutdown-ran"); }

 private:
  // A PID file naming a live upsmon means the machine's own monitor runs:
  // leave it alone. A stale one (a killed test run) would stop ours.
  static bool RealUpsmonRunning() {
    std::ifstream pidFile("/run/nut/upsmon.pid");
    int pid = 0;
    if (!(pidFile >> pid) || pid <= 0) return false;
    std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
    std::string name;
    return comm >> name && name == "upsmon";
  }

  std::filesystem::path dir_;
  std::string program_;
  int lock_ = -1;
  ChildProcess process_;
};

}  // namespace mg
