#pragma once
// mainsguardctl in-process on virtual time: each RunCtl is one run of the
// program's own command line code (ctl/ctl_main.h) with its output and exit
// status, on a machine that lasts for the test: the simulated UPS on the
// loopback link (a pseudo-terminal's: no modem lines, unless a test gives
// them), the settings store in a temporary machine root (SQLite, read back
// as the end-to-end tests do), the real language tables, and a terminal
// the test describes. Between two runs the program's process-wide state is
// put back as a new process would find it.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "configuration/read_configuration.h"
#include "ctl/ctl_main.h"
#include "ctl/ctl_session.h"
#include "ctl/monitor_journal.h"
#include "monitoring/line_monitor.h"
#include "platform/fake/loopback_serial.h"
#include "platform/fake/virtual_pump.h"
#include "platform/linux/process_posix.h"
#include "platform/linux/sqlite_history.h"
#include "platform/linux/sqlite_registry.h"
#include "platform/linux/strings_file.h"
#include "firmware/upgrade_protocol.h"
#include "shell/input_rules.h"
#include "sim/lib/command_log.h"
#include "sim/lib/sim_options.h"
#include "sim/lib/simulated_ups.h"
#include "support/language.h"
#include "tests/e2e/child_process.h"
#include "tests/e2e/log_lines.h"
#include "tests/e2e/stored_settings.h"
#include "tests/fake_front_end.h"

namespace mg::test {

struct CtlRun {
  int code;
  std::string out, err;
};

// The terminal a run writes its messages to.
struct FakeTerminal : ctl::CtlTerminal {
  bool ErrIsTerminal() const override { return isTerminal; }
  int Columns() const override { return columns; }
  bool isTerminal = false;
  int columns = 80;
};

// What a run finds on the machine and leaves there for the next one.
struct CtlMachine {
  CtlMachine() { link.SetModemLines(false); }

  std::string Root() const { return temp.Path().string(); }

  TempRoot temp{"mg-ctl-rig"};
  VirtualPump pump;
  LoopbackSerial link{pump};
  FileLanguageStrings strings;
  std::unique_ptr<sim::SimulatedUps> ups;
  FakeShutdown shutdown;
  // When set, the shutdown backend and the processes of the run instead of
  // the fakes (a dry-run record, a real program before shutdown).
  ShutdownBackend* shutdownBackend = nullptr;
  PosixProcesses* processes = nullptr;
  FakeTerminal terminal;
  // Each entry: an interrupt (SIGINT, SIGTERM) this long after the start
  // of every run.
  std::vector<std::int64_t> interruptsAtMs;
};

// One run's services: fresh fakes and a store opened anew, as a new
// process has; made before the rig that refers to them.
struct CtlRunServices {
  CtlRunServices(CtlMachine& m, std::ostream&)
      : machine(m) {
    fakes.system.programDirectory = MG_SOURCE_DATA_DIR;
    fakes.system.machineRoot = m.Root();
    fakes.system.tempDirectory = m.Root() + "/";
  }
  CtlMachine& machine;
  FakeFrontEnd fakes;
  std::unique_ptr<SqliteRegistry> store;
  std::unique_ptr<SqliteHistory> history;
};

class InProcessCtlRig : private CtlRunServices, public ctl::CtlRig {
 public:
  InProcessCtlRig(CtlMachine& m, const ctl::CtlOptions& o, std::ostream& err)
      : CtlRunServices(m, err), CtlRig(o, err, m.pump, m.link, fakes.profile, m.Root(), m.terminal) {
    SessionPlatform p = FakePlatform(fakes, m.pump, m.link, m.strings);
    const LinuxFrontEnd front = FrontEnd();
    p.dialogs = front.dialogs;
    p.fileDialogs = front.fileDialogs;
    p.tray = front.tray;
    p.showMessageWindow = front.showMessageWindow;
    p.endProcess = front.endProcess;
    p.shutdown = m.shutdownBackend ? m.shutdownBackend : &m.shutdown;
    if (m.processes) p.processes = m.processes;
    p.openRegistry = [this] {
      store = std::make_unique<SqliteRegistry>(machine.Root());
      return store.get();
    };
    // The history in the same store, as the machine's.
    p.openHistory = [this] {
      history = std::make_unique<SqliteHistory>(machine.Root());
      return history.get();
    };
    Describe(std::move(p));
  }
  ~InProcessCtlRig() override { Close(); }

  int Run() override {
    (void)machine.pump.RunUntil([this] { return quit_; }, 24LL * 3600 * 1000);
    return code_;
  }
  bool HasModemLines() override { return machine.link.IsOpen() && machine.link.LineWatchMode() != LineWatch::kNone; }

 protected:
  void Quit(int code) override {
    quit_ = true;
    code_ = code;
  }

 private:
  bool quit_ = false;
  int code_ = 0;
};

// The interrupts the machine schedules, as pump timers.
class ScheduledInterrupts : public ctl::InterruptWatch {
 public:
  ScheduledInterrupts(Pump& pump, std::vector<std::int64_t> atMs, std::function<void()> onInterrupt)
      : pump_(pump) {
    for (std::int64_t at : atMs) {
      auto id = std::make_shared<int>(0);
      *id = pump.StartTimer(static_cast<int>(at), [this, id, onInterrupt] {
        pump_.StopTimer(*id);
        onInterrupt();
      });
      timers_.push_back(id);
    }
  }
  ~ScheduledInterrupts() override {
    for (const auto& id : timers_) pump_.StopTimer(*id);
  }

 private:
  Pump& pump_;
  std::vector<std::shared_ptr<int>> timers_;
};

class InProcessHost : public ctl::CtlHost {
 public:
  explicit InProcessHost(CtlMachine& m) : machine_(m) {}
  std::unique_ptr<ctl::CtlRig> MakeRig(const ctl::CtlOptions& o, std::ostream& err, bool) override {
    return std::make_unique<InProcessCtlRig>(machine_, o, err);
  }
  std::unique_ptr<ctl::InterruptWatch> WatchInterrupts(Pump& pump, std::function<void()> onInterrupt) override {
    return std::make_unique<ScheduledInterrupts>(pump, machine_.interruptsAtMs, std::move(onInterrupt));
  }
  std::unique_ptr<EventHistory> OpenHistory(const ctl::CtlOptions&) override {
    return std::make_unique<SqliteHistory>(machine_.Root());
  }

 private:
  CtlMachine& machine_;
};


class CtlRigTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(machine.temp.Path().empty());
  }

  // The simulated UPS with the simulator program's options.
  void StartSim(const std::vector<std::string>& options = {}) {
    sim::SimOptions parsed;
    std::string error;
    ASSERT_TRUE(sim::ParseSimOptions(options, &parsed, &error)) << error;
    machine.ups = std::make_unique<sim::SimulatedUps>(machine.pump, machine.link, parsed.ups);
  }
  // The simulator's log as the simulator program writes it.
  std::string SimLog() const {
    std::string text;
    if (!machine.ups) return text;
    for (const sim::LogEntry& e : machine.ups->Log().Entries()) text += sim::CommandLog::Describe(e) + "\n";
    return text;
  }

  // mainsguardctl with --root (unless withRoot is false), to its end.
  CtlRun Run(std::vector<std::string> args, bool withRoot = true) {
    if (withRoot) args.insert(args.begin(), {"--root", root()});
    std::ostringstream out, err;
    InProcessHost host(machine);
    const int code = ctl::RunCtl(args, host, out, err);
    return {code, out.str(), err.str()};
  }

  std::string StoreDump() const { return mg::StoreDump(machine.temp.Path()); }
  std::string root() const { return machine.Root(); }

  CtlMachine machine;
  const TempRoot& temp = machine.temp;
};

}  // namespace mg::test
