#pragma once
// A main window with its services for the settings load and save: an
// in-memory store (behind a recorder that can fail the Nth write), a
// battery catalogue of n types in a temporary program directory, recording
// dialogs, tray and autostart, and every id's text as "<id>".

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "configuration/battery_catalogue.h"
#include "configuration/read_configuration.h"
#include "platform/fake/fake_autostart.h"
#include "platform/fake/fake_dialogs.h"
#include "platform/fake/fake_file_dialogs.h"
#include "platform/fake/loopback_serial.h"
#include "platform/fake/virtual_pump.h"
#include "platform/fake/fake_system.h"
#include "platform/fake/fake_tray.h"
#include "platform/fake/memory_registry.h"
#include "platform/linux/ini_profile.h"
#include "platform/strings.h"
#include "protocol/replies.h"
#include "settings/registry_settings.h"
#include "settings/registry_store.h"
#include "settings/settings_records.h"
#include "shell/app_context.h"
#include "shell/frm_main.h"
#include "shell/session.h"
#include "tests/fake_front_end.h"
#include "shell/tray_window.h"
#include "support/language.h"

namespace mg::test {

class IdStrings : public LanguageStrings {
 public:
  LanguageModule Load(std::string_view) override { return 1; }
  std::string Text(LanguageModule, std::uint32_t id) override {
    return "<" + std::to_string(id) + ">";
  }
  void Free(LanguageModule) override {}
};

// Passes everything to a MemoryRegistry; records every SetValue as
// "path|name" and fails the failAt-th SetValue (1-based; 0: never).
class RecordingRegistry : public RegistryBackend {
 public:
  long OpenKey(std::uint32_t h, std::string_view p) override { return mem.OpenKey(h, p); }
  long CreateKey(std::uint32_t h, std::string_view p) override { return mem.CreateKey(h, p); }
  long QueryValue(std::uint32_t h, std::string_view p, std::string_view n, RegValue* out) override {
    return mem.QueryValue(h, p, n, out);
  }
  long SetValue(std::uint32_t h, std::string_view p, std::string_view n,
                const RegValue& v) override {
    if (++setCalls == failAt) return kRegWriteFault;
    writes.push_back(std::string(p) + "|" + std::string(n));
    return mem.SetValue(h, p, n, v);
  }
  long Flush(std::uint32_t h, std::string_view p) override { return mem.Flush(h, p); }
  long BeginBatch() override { return mem.BeginBatch(); }
  long CommitBatch() override { return mem.CommitBatch(); }
  void RollbackBatch() override { mem.RollbackBatch(); }

  MemoryRegistry mem;
  std::vector<std::string> writes;
  int setCalls = 0;
  int failAt = 0;
};

class SettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ctx.link.bootMode = false;
    char tmpl[] = "/tmp/mg-settings-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
    system.programDirectory = dir;
    system.programPath = "/opt/mains guard/bin/mainsguard";
    ctx.texts.programDirectory = dir;
    ctx.registry = &reg;
    trayWindow.LoadString = [](int id) { return "<" + std::to_string(id) + ">"; };
    WriteCatalogue(3);
  }
  void TearDown() override {
    ctx.configuration.configReadDone = false;
    std::filesystem::remove_all(dir);
  }

  // upsconfig.cfg with n types "Type0".."Type<n-1>", load current 500..2880;
  // n < 0: no file at all.
  void WriteCatalogue(int n) {
    const std::string path = dir + "/upsconfig.cfg";
    std::filesystem::remove(path);
    if (n < 0) return;
    std::ofstream f(path);
    f << "[BATTERY]\nNrOfEntries=" << n << "\n";
    for (int i = 0; i < n; ++i) {
      f << "BatteryName" << i << "=Type" << i << "\nLoadCurrentLow" << i << "=500\n"
        << "LoadCurrentHigh" << i << "=2880\n";
    }
  }

  void PutDword(std::string_view name, std::uint32_t v) {
    SaveRegistryValue(reg.mem, kHkeyLocalMachine, kConfigurationKey, name, kRegDword,
                      static_cast<long long>(v));
  }
  void PutText(std::string_view name, std::string_view text) {
    SaveRegistryValue(reg.mem, kHkeyLocalMachine, kConfigurationKey, name, kRegSz,
                      std::string(text));
  }
  // A store written by this version with tray monitoring off: no first run.
  void PutCurrentVersion() {
    PutText("ProgramVersion", ProgramVersionText());
    PutDword("chkUPSinstall", 0);
  }
  std::string Read(std::string_view name, std::string_view key = kConfigurationKey) {
    return ReadRegistryValue(reg.mem, kHkeyLocalMachine, key, name);
  }

  std::string dir;
  IdStrings strings;
  RecordingRegistry reg;
  FakeFrontEnd front;
  IniProfile& profile = front.profile;
  FakeSystemInfo& system = front.system;
  FakeDialogs& dialogs = front.dialogs;
  FakeTray& tray = front.tray;
  FakeAutostart& autostart = front.autostart;
  std::vector<int>& endCodes = front.endCodes;
  VirtualPump pump;
  LoopbackSerial link{pump};
  // The program as it runs: every handler and hook installed.
  Session session{front.Platform(pump, link, strings)};
  frmMain& window = session.MainWindow();
  BatteryCatalogue& catalogue = session.Catalogue();
  AppContext& ctx = session.Context();
  frmDummyTrayIcon& trayWindow = session.TrayWindow();
};

}  // namespace mg::test
