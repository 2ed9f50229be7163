// mainsguardctl: the configuration and the monitoring of the UPS without a
// desktop. Runs one command line (ctl/ctl_main.h) on this machine's
// services, with the process's own signals as the interrupts.
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "ctl/ctl_main.h"
#include "ctl/ctl_session.h"
#include "platform/history.h"
#include "platform/linux/termination_signals.h"
#include "shell/app_context.h"

namespace {

using namespace mg::ctl;

class SignalWatch : public InterruptWatch {
 public:
  SignalWatch(mg::Pump& pump, std::function<void()> onSignal) : watch_(pump, std::move(onSignal)) {}

 private:
  mg::PumpSignalWatch watch_;
};

class ThisMachine : public CtlHost {
 public:
  std::unique_ptr<CtlRig> MakeRig(const CtlOptions& o, std::ostream& err, bool asMonitor) override {
    if (!o.root.empty()) setenv("MAINSGUARD_ROOT", o.root.c_str(), 1);
    return MachineRig(o, err, asMonitor);
  }
  std::unique_ptr<InterruptWatch> WatchInterrupts(mg::Pump& pump, std::function<void()> onInterrupt) override {
    return std::make_unique<SignalWatch>(pump, std::move(onInterrupt));
  }
  std::unique_ptr<mg::EventHistory> OpenHistory(const CtlOptions& o) override {
    if (!o.root.empty()) setenv("MAINSGUARD_ROOT", o.root.c_str(), 1);
    return MachineHistory();
  }
};

}  // namespace

int main(int argc, char** argv) {
  ThisMachine machine;
  return RunCtl(std::vector<std::string>(argv + 1, argv + argc), machine, std::cout, std::cerr);
}
