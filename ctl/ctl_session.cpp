#include "ctl/ctl_session.h"

#include "ctl/ctl_texts.h"

#include "monitoring/message_windows.h"
#include "platform/controls.h"
#include "protocol/connection.h"
#include "shell/frm_main.h"
#include "shell/startup.h"

namespace mg::ctl {

CtlRig::CtlRig(const CtlOptions& options, std::ostream& err, bool asMonitor)
    : dialogs(err, options.yes),
      machine(system, pump, {.instanceLock = asMonitor, .isService = asMonitor}),
      journalShutdown_(*machine.shutdown, err),
      journalProcesses_(machine.processes, err),
      options_(options),
      err_(err) {
  LinuxFrontEnd front;
  front.pump = &pump;
  front.dialogs = &dialogs;
  front.fileDialogs = &fileDialogs;
  front.tray = &tray;
  front.shutdown = &journalShutdown_;
  front.processes = &journalProcesses_;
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
    exitCode_ = code;
    pump.Quit(code);
  };
  session_ = std::make_unique<Session>(LinuxPlatform(machine, std::move(front)));
}

CtlRig::~CtlRig() {
  End();
  session_.reset();
}

bool CtlRig::Start() {
  // A normal start, as the desktop program's without arguments (the
  // description carries no command line).
  const StartOutcome outcome = session_->Start();
  if (outcome != StartOutcome::kRunning) {
    ended_ = true;
    if (machine.instance && !machine.instance->Error().empty()) {
      LogLine(err_, "error", machine.instance->Error());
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
