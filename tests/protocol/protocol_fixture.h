#pragma once
// The program's side of the line in tests: the main window model, the tray
// window, recording dialogs, a language table whose every text is "[id]"
// (so composed messages read plainly), the battery catalogue and the values
// last sent, all in an AppContext over a LoopbackSerial on virtual time.
// The far end is either the UPS simulator or a ScriptedDevice.

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "configuration/battery_catalogue.h"
#include "configuration/ups_parameters.h"
#include "platform/fake/loopback_serial.h"
#include "platform/fake/virtual_pump.h"
#include "platform/strings_table.h"
#include "protocol/commands.h"
#include "protocol/connection.h"
#include "protocol/replies.h"
#include "protocol/version_gates.h"
#include "shell/app_context.h"
#include "shell/frm_main.h"
#include "shell/session.h"
#include "shell/tray_window.h"
#include "sim/lib/simulated_ups.h"
#include "tests/fake_front_end.h"
#include "support/language.h"

namespace mg::test {

// Answers each command (the text before its CR) with scripted parts, each
// delivered whole at its delay after the CR arrived. Unscripted commands
// get no answer.
class ScriptedDevice : public VirtualDevice {
 public:
  using Parts = std::vector<std::pair<int, std::string>>;  // (delay ms, bytes)

  ScriptedDevice(VirtualPump& pump, LoopbackSerial& link) : pump_(pump), link_(link) {
    pump_.Attach(this);
  }
  ~ScriptedDevice() override { pump_.Detach(this); }

  void Act(std::int64_t nowMs) override {
    for (const SentByte& b : link_.TakeSent()) {
      if (b.byte != '\r') {
        line_ += static_cast<char>(b.byte);
        continue;
      }
      received.push_back(line_);
      auto it = answers.find(line_);
      if (it != answers.end()) {
        for (const auto& [delay, bytes] : it->second) pending_.emplace(b.atUs / 1000 + delay, bytes);
      }
      line_.clear();
    }
    while (!pending_.empty() && pending_.begin()->first <= nowMs) {
      link_.DeviceSend(pending_.begin()->second);
      pending_.erase(pending_.begin());
    }
  }
  std::int64_t NextWakeMs() const override {
    return pending_.empty() ? INT64_MAX : pending_.begin()->first;
  }

  std::map<std::string, Parts> answers;
  std::vector<std::string> received;

 private:
  VirtualPump& pump_;
  LoopbackSerial& link_;
  std::string line_;
  std::multimap<std::int64_t, std::string> pending_;
};

// "[1001]" for language string 1001.
inline std::string S(int id) { return "[" + std::to_string(id) + "]"; }

class ProtocolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string table;
    for (int id = 1; id < 4000; ++id) table += std::to_string(id) + " = " + S(id) + "\n";
    strings.SetFile("/prog/lang/english.lang", table);
    ctx.texts.programDirectory = "/prog";

    trayWindow.LoadString = [](int id) { return LanguageString(id); };

    for (int n = 1; n <= 9; ++n) main.cmbCOMPorts.AddItem("COM" + std::to_string(n));
    ASSERT_TRUE(main.cmbCOMPorts.SetListIndex(0));
  }
  void TearDown() override {
  }

  void StartSim(sim::UpsConfig config = {}) {
    ups = std::make_unique<sim::SimulatedUps>(pump, link, std::move(config));
  }
  ScriptedDevice& StartScripted() {
    scripted = std::make_unique<ScriptedDevice>(pump, link);
    return *scripted;
  }
  std::vector<std::string> SimCommands() const { return ups->Log().Commands(); }

  // Panel texts and pictures, and the tray window's icon, as one line each.
  std::string Panel(int i) const { return main.stbStatusBar.PanelAt(i).text; }
  int Picture(int i) const { return main.stbStatusBar.PanelAt(i).picture; }
  std::string TrayState() const {
    return std::to_string(trayWindow.IconIndex()) + " " + trayWindow.TipText();
  }

  VirtualPump pump;
  LoopbackSerial link{pump};
  MemoryLanguageStrings strings;
  FakeFrontEnd front;
  FakeDialogs& dialogs = front.dialogs;
  FakeFileDialogs& fileDialogs = front.fileDialogs;
  FakeSystemInfo& system = front.system;
  FakeTray& tray = front.tray;
  std::vector<int>& endCodes = front.endCodes;
  // The program as it runs: every handler and hook installed.
  Session session{front.Platform(pump, link, strings)};
  FakeServiceManager& services = *front.services;
  frmMain& main = session.MainWindow();
  AppContext& ctx = session.Context();
  BatteryCatalogue& catalogue = session.Catalogue();
  UpsParameters& params = session.Parameters();
  frmDummyTrayIcon& trayWindow = session.TrayWindow();
  std::unique_ptr<sim::SimulatedUps> ups;
  std::unique_ptr<ScriptedDevice> scripted;
};

}  // namespace mg::test
