// The program's protocol code driven from the test process over a real
// pseudo-terminal: the simulator program on COM1 under a scratch machine
// root, PosixSerialLink, a pump on real time, and the main window model
// with recording dialogs and a "[id]" language table. Exchanges run
// exactly as in the program (termios, the I/O thread, real waits), only
// without the Qt event loop.
#pragma once

#include <chrono>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "configuration/battery_catalogue.h"
#include "configuration/read_configuration.h"
#include "configuration/ups_parameters.h"
#include "platform/fake/fake_dialogs.h"
#include "platform/fake/fake_tray.h"
#include "platform/fake/memory_registry.h"
#include "platform/linux/serial_posix.h"
#include "platform/pump.h"
#include "platform/strings_table.h"
#include "protocol/connection.h"
#include "protocol/version_gates.h"
#include "settings/settings_records.h"
#include "shell/app_context.h"
#include "shell/frm_main.h"
#include "shell/tray_window.h"
#include "support/language.h"
#include "tests/e2e/child_process.h"

namespace mg::test {

// Real time without an event loop: posted tasks run at the next
// ProcessEvents, Sleep sleeps. No exchange here needs a timer.
class RealTimePump : public Pump {
 public:
  void ProcessEvents() override {
    std::deque<std::function<void()>> due;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      due.swap(posted_);
    }
    for (auto& fn : due) fn();
  }
  void Sleep(int ms) override { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
  std::int64_t NowMs() const override {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
  }
  void Post(std::function<void()> fn) override {
    std::lock_guard<std::mutex> lock(mutex_);
    posted_.push_back(std::move(fn));
  }
  int StartTimer(int, std::function<void()>) override { return 0; }
  void StopTimer(int) override {}

 private:
  std::mutex mutex_;
  std::deque<std::function<void()>> posted_;
};

// Declare after the simulator's ChildProcess: the port closes before the
// simulator stops.
struct PtyRig {
  explicit PtyRig(const std::string& root) : link(root, pump) {
    ResetProtocolState();
    ResetReadConfigurationState();
    std::string table;
    for (int id = 1; id < 3000; ++id) table += std::to_string(id) + " = [" + std::to_string(id) + "]\n";
    strings.SetFile("/prog/lang/english.lang", table);
    SetLanguageSource(&strings, "/prog");
    SetFirmwareVersionSource(&main.txtFirmware_Version);
    ctx.pump = &pump;
    ctx.serial = &link;
    ctx.main = &main;
    ctx.dialogs = &dialogs;
    ctx.tray = &tray;
    ctx.catalogue = &catalogue;
    ctx.upsParameters = &params;
    ctx.trayWindow = &trayWindow;
    ctx.registry = &registry;
    ctx.hooks.readBatteryStatus = [](bool) { return 0; };
    ctx.hooks.readResetBatteryStatus = [](bool) { return 0; };
    ctx.hooks.checkPowerFailLine = [] {};
    ctx.hooks.checkCriticalAlarmLine = [] {};
    ctx.hooks.refreshMainForm = [] {};
    trayWindow.LoadString = [](int id) { return LanguageString(id); };
    main.cmbCOMPorts.AddItem("COM1");
    (void)main.cmbCOMPorts.SetListIndex(0);
  }
  ~PtyRig() {
    DisconnectUps(ctx);
    SetFirmwareVersionSource(nullptr);
    SetLanguageSource(nullptr, "");
    ResetProtocolState();
    ResetReadConfigurationState();
  }
  PtyRig(const PtyRig&) = delete;
  PtyRig& operator=(const PtyRig&) = delete;

  // The first language id of every box shown, in order ("[1016]..." -> 1016).
  std::vector<int> BoxIds() const {
    std::vector<int> ids;
    for (const auto& b : dialogs.boxes) {
      const size_t open = b.text.find('[');
      ids.push_back(open == std::string::npos ? 0 : std::atoi(b.text.c_str() + open + 1));
    }
    return ids;
  }

  RealTimePump pump;
  PosixSerialLink link;
  frmMain main;
  FakeDialogs dialogs;
  FakeTray tray;
  BatteryCatalogue catalogue;
  UpsParameters params;
  MemoryRegistry registry;
  MemoryLanguageStrings strings;
  AppContext ctx;
  frmDummyTrayIcon trayWindow{ctx};
};

}  // namespace mg::test
