#include "ctl/ctl_session.h"

#include "ctl/ctl_system.h"
#include "ctl/ctl_texts.h"
#include "ctl/monitor_journal.h"

#include "monitoring/message_windows.h"
#include "platform/controls.h"
#include "platform/linux/event_loop_pump.h"
#include "platform/linux/sqlite_history.h"
#include "protocol/connection.h"
#include "shell/frm_main.h"
#include "shell/startup.h"

namespace mg::ctl {

CtlRig::CtlRig(const CtlOptions& options, std::ostream& err, Pump& pump, SerialLink& serial, Profile& profile,
               std::string root, const CtlTerminal& terminal)
    : pump(pump),
      serial(serial),
      profile(profile),
      root(std::move(root)),
      terminal(terminal),
      dialogs(err, options.yes),
      options_(options),
      err_(err) {}

LinuxFrontEnd CtlRig::FrontEnd() {
  LinuxFrontEnd front;
  front.pump = &pump;
  front.dialogs = &dialogs;
  front.fileDialogs = &fileDialogs;
  front.tray = &tray;
  // A notice window (mains failure, critical alarm, shutdown) becomes one
  // log line with its level, so that the journal keeps one event a line.
  // The line is the whole notice: nobody closes it, so it is closed here
  // and its slot is free for the next one.
  front.showMessageWindow = [this](Form& window) {
    auto& msg = static_cast<frmMsg&>(window);
    LogLine(err_, "warning", msg.Tag);
    msg.Unload();
  };
  front.endProcess = [this](int code) {
    ended_ = true;
    Quit(code);
  };
  return front;
}

void CtlRig::Describe(SessionPlatform platform) { session_ = std::make_unique<Session>(std::move(platform)); }

CtlRig::~CtlRig() { Close(); }

void CtlRig::Close() {
  End();
  session_.reset();
}

bool CtlRig::Start() {
  // A normal start, as the desktop program's without arguments (the
  // description carries no command line).
  const StartOutcome outcome = session_->Start();
  if (outcome != StartOutcome::kRunning) {
    ended_ = true;
    const std::string why = StartError();
    LogLine(err_, "error", !why.empty() ? why : Tr(kTxtAnotherMonitor, {root}));
    return false;
  }
  if (!options_.port.empty() && !ended_) {
    frmMain& w = Main();
    if (w.cmbCOMPorts.Text() != options_.port) {
      DisconnectUps(Context());
      const auto& items = w.cmbCOMPorts.List();
      for (std::size_t i = 0; i < items.size(); ++i) {
        if (items[i] == options_.port) (void)w.cmbCOMPorts.SetListIndex(static_cast<int>(i));
      }
      (void)ConnectUps(Context(), false);
    }
  }
  if (ended_) {
    LogLine(err_, "error", Tr(kTxtStartEnded));
    return false;
  }
  return true;
}

void CtlRig::End() {
  if (ended_ || !session_) return;
  session_->End();
}

std::string CtlRig::PortName() { return Main().cmbCOMPorts.Text(); }

bool CtlRig::Connected() {
  const StatusBar& bar = Main().stbStatusBar;
  return serial.IsOpen() && bar.PanelCount() >= kPanelConnection &&
         bar.PanelAt(kPanelConnection).picture == kPictureConnected;
}

namespace {

// This machine's services, made before the rig that refers to them and
// gone after it.
struct MachineServices {
  MachineServices(std::ostream&, bool asMonitor)
      : machine(system, pump, {.instanceLock = asMonitor, .isService = asMonitor}) {}
  EventLoopPump pump;
  CtlSystemInfo system;
  LinuxMachine machine;
  StderrTerminal terminal;
};

class MachineCtlRig : private MachineServices, public CtlRig {
 public:
  MachineCtlRig(const CtlOptions& options, std::ostream& err, bool asMonitor)
      : MachineServices(err, asMonitor),
        CtlRig(options, err, MachineServices::pump, machine.serial, machine.profile, machine.root,
               MachineServices::terminal) {
    Describe(LinuxPlatform(machine, FrontEnd()));
  }
  ~MachineCtlRig() override { Close(); }

  int Run() override { return MachineServices::pump.Run(); }
  bool HasModemLines() override { return machine.serial.HasModemLines(); }

 protected:
  void Quit(int code) override { MachineServices::pump.Quit(code); }
  std::string StartError() override { return machine.instance ? machine.instance->Error() : std::string(); }
};

}  // namespace

std::unique_ptr<CtlRig> MachineRig(const CtlOptions& options, std::ostream& err, bool asMonitor) {
  return std::make_unique<MachineCtlRig>(options, err, asMonitor);
}

std::unique_ptr<EventHistory> MachineHistory() {
  CtlSystemInfo system;
  return std::make_unique<SqliteHistory>(system.MachineRoot());
}

}  // namespace mg::ctl
