#pragma once
// The front end of a Session in tests and benchmarks: recording message
// boxes, file dialogs answered from a script, a fake system and tray, real
// INI files, the exit codes the session ended with, and the monitoring
// fakes (shutdown, processes, notices, message windows). The pump, the
// serial link and the language table are the caller's (virtual or real
// time, loopback or a real port).

#include <optional>
#include <vector>

#include "platform/fake/fake_autostart.h"
#include "platform/fake/fake_dialogs.h"
#include "platform/fake/fake_file_dialogs.h"
#include "platform/fake/fake_monitoring.h"
#include "platform/fake/fake_services.h"
#include "platform/fake/fake_system.h"
#include "platform/fake/fake_tray.h"
#include "platform/fake/memory_history.h"
#include "platform/linux/ini_profile.h"
#include "monitoring/message_windows.h"
#include "shell/session.h"

namespace mg::test {

struct FakeFrontEnd;

// The whole description on fakes; the pump, the serial link and the
// language table are the caller's.
SessionPlatform FakePlatform(FakeFrontEnd& fakes, Pump& pump, SerialLink& serial,
                             LanguageStrings& strings);

struct FakeFrontEnd {
  SessionPlatform Platform(Pump& pump, SerialLink& serial, LanguageStrings& strings) {
    return FakePlatform(*this, pump, serial, strings);
  }

  FakeDialogs dialogs;
  FakeFileDialogs fileDialogs;
  FakeSystemInfo system;
  FakeTray tray;
  FakeAutostart autostart;
  IniProfile profile;
  std::optional<FakeServiceManager> services;  // made by FakePlatform, on its pump
  // What a normal start opens as the settings store; tests mostly put
  // theirs into the context instead, and then it is never asked for.
  RegistryBackend* registry = nullptr;
  // The event history a normal start opens (tests that wire the context by
  // hand set ctx.history themselves).
  MemoryHistory history;
  std::vector<int> endCodes;
  // Monitoring: shutdown requests, programs before shutdown, desktop
  // notices, and the text of every message window in order.
  FakeShutdown shutdown;
  FakeProcesses processes;
  FakeNotifications notifications;
  std::vector<std::string> messages;
};

inline SessionPlatform FakePlatform(FakeFrontEnd& fakes, Pump& pump, SerialLink& serial,
                                    LanguageStrings& strings) {
  SessionPlatform p;
  p.pump = &pump;
  p.serial = &serial;
  p.strings = &strings;
  p.dialogs = &fakes.dialogs;
  p.fileDialogs = &fakes.fileDialogs;
  p.system = &fakes.system;
  p.tray = &fakes.tray;
  p.profile = &fakes.profile;
  p.autostart = &fakes.autostart;
  // No monitoring service installed, unless a test sets one up.
  fakes.services.emplace(pump);
  p.services = &*fakes.services;
  p.openRegistry = [&fakes] { return fakes.registry; };
  p.openHistory = [&fakes] { return &fakes.history; };
  p.endProcess = [&fakes](int code) { fakes.endCodes.push_back(code); };
  fakes.processes.SetPump(&pump);
  p.shutdown = &fakes.shutdown;
  p.processes = &fakes.processes;
  p.notifications = &fakes.notifications;
  p.showMessageWindow = [&fakes](Form& f) { fakes.messages.push_back(static_cast<frmMsg&>(f).Tag); };
  // A defined password costs microseconds instead of 64 MiB.
  p.passwordCost = PasswordCost::kCheapest;
  return p;
}

}  // namespace mg::test
