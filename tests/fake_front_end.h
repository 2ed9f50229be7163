#pragma once
// The front end of a Session in tests and benchmarks: recording message
// boxes, file dialogs answered from a script, a fake system and tray, real
// INI files, and the exit codes the session ended with. The pump, the
// serial link and the language table are the caller's (virtual or real
// time, loopback or a real port).

#include <optional>
#include <vector>

#include "platform/fake/fake_autostart.h"
#include "platform/fake/fake_dialogs.h"
#include "platform/fake/fake_file_dialogs.h"
#include "platform/fake/fake_services.h"
#include "platform/fake/fake_system.h"
#include "platform/fake/fake_tray.h"
#include "platform/linux/ini_profile.h"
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
};

}  // namespace mg::test
