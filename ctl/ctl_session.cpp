#include "ctl/ctl_session.h"

#include "ctl/ctl_texts.h"

#include "monitoring/message_windows.h"
#include "platform/controls.h"
#include "protocol/connection.h"
#include "shell/frm_main.h"
#include "shell/startup.h"

namespace mg::ctl {

CtlRig::CtlRig(const CtlOptions& options, std::ostream& err, bool asMonitor)
    : root(system.MachineRoot()),
      serial(root, pump),
      dialogs(err, options.yes),
      shutdown(std::make_unique<JournalShutdown>(MakeShutdownBackend(root), err)),
      journalProcesses(processes, err),
      options_(options),
      err_(err),
      asMonitor_(asMonitor) {
  if (asMonitor_) instance_ = std::make_unique<FlockInstanceLock>(FlockInstanceLock::PathFor(root));
  SessionPlatform p;
  p.pump = &pump;
  p.serial = &serial;
  p.dialogs = &dialogs;
  p.fileDialogs = &fileDialogs;
  p.system = &system;
  p.tray = &tray;
  p.strings = &strings;
  p.profile = &profile;
  p.shutdown = shutdown.get();
  p.processes = &journalProcesses;
  p.services = asMonitor_ ? static_cast<ServiceManager*>(&noServices) : &systemctl;
  p.instance = instance_.get();
  p.openRegistry = [this]() -> RegistryBackend* {
    registry_ = std::make_unique<SqliteRegistry>(root);
    const std::string report = registry_->TakeStartupReport();
    if (!report.empty()) dialogs.MessageBox(report, kAppTitle, kMbOk | kMbIconExclamation);
    return registry_.get();
  };
  // A notice window (mains failure, critical alarm, shutdown) becomes one
  // log line with its level, so that the journal keeps one event a line.
  // The line is the whole notice: nobody closes it, so it is closed here
  // and its slot is free for the next one.
  p.showMessageWindow = [this](Form& window) {
    auto& msg = static_cast<frmMsg&>(window);
    LogLine(err_, "warning", msg.Tag);
    msg.Unload();
  };
  p.endProcess = [this](int code) {
    ended_ = true;
    exitCode_ = code;
    pump.Quit(code);
  };
  session_ = std::make_unique<Session>(std::move(p));
}

CtlRig::~CtlRig() {
  End();
  session_.reset();
}

bool CtlRig::Start() {
  // A normal start, as the desktop program's without arguments.
  SetRawCommandLine("");
  const StartOutcome outcome = session_->Start();
  if (outcome != StartOutcome::kRunning) {
    ended_ = true;
    if (instance_ && !instance_->Error().empty()) {
      LogLine(err_, "error", instance_->Error());
    } else {
      LogLine(err_, "error", Tr(kTxtAnotherMonitor, {root}));
    }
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

}  // namespace mg::ctl
