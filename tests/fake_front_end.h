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
#include "platform/linux/ini_profile.h"
#include "monitoring/message_windows.h"
#include "shell/session.h"

namespace mg::test {

struct FakeFrontEnd {
  SessionPlatform Platform(Pump& pump, SerialLink& serial, LanguageStrings& strings) {
    SessionPlatform p;
    p.pump = &pump;
    p.serial = &serial;
    p.dialogs = &dialogs;
    p.fileDialogs = &fileDialogs;
    p.system = &system;
    p.tray = &tray;
    p.strings = &strings;
    p.profile = &profile;
    p.autostart = &autostart;
    // No monitoring service installed, unless a test sets one up.
    services.emplace(pump);
    p.services = &*services;
    p.endProcess = [this](int code) { endCodes.push_back(code); };
    processes.SetPump(&pump);
    p.shutdown = &shutdown;
    p.processes = &processes;
    p.notifications = &notifications;
    p.showMessageWindow = [this](Form& f) { messages.push_back(static_cast<frmMsg&>(f).Tag); };
    return p;
  }

  FakeDialogs dialogs;
  FakeFileDialogs fileDialogs;
  FakeSystemInfo system;
  FakeTray tray;
  FakeAutostart autostart;
  IniProfile profile;
  std::optional<FakeServiceManager> services;  // made by Platform, on its pump
  std::vector<int> endCodes;
  // Monitoring: shutdown requests, programs before shutdown, desktop
  // notices, and the text of every message window in order.
  FakeShutdown shutdown;
  FakeProcesses processes;
  FakeNotifications notifications;
  std::vector<std::string> messages;
};

}  // namespace mg::test
