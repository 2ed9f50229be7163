// The program's protocol code driven from the test process over a real
// pseudo-terminal: the simulator program on COM1 under a scratch machine
// root, PosixSerialLink, the Qt-free event loop pump on real time, and the
// program's Session with recording dialogs and a "[id]" language table.
// Exchanges run exactly as in the program (termios, the I/O thread, real
// waits), only without Qt.
#pragma once

#include <cstdlib>
#include <string>
#include <vector>

#include "configuration/battery_catalogue.h"
#include "configuration/read_configuration.h"
#include "configuration/ups_parameters.h"
#include "platform/fake/fake_dialogs.h"
#include "platform/fake/fake_file_dialogs.h"
#include "platform/fake/fake_system.h"
#include "platform/fake/fake_tray.h"
#include "platform/fake/memory_registry.h"
#include "platform/linux/event_loop_pump.h"
#include "platform/linux/ini_profile.h"
#include "platform/linux/serial_posix.h"
#include "platform/strings_table.h"
#include "protocol/connection.h"
#include "shell/app_context.h"
#include "shell/frm_main.h"
#include "shell/session.h"
#include "tests/fake_front_end.h"

namespace mg::test {

// Declare after the simulator's ChildProcess: the port closes before the
// simulator stops.
struct PtyRig {
  explicit PtyRig(const std::string& root) : link(root, pump), session(Platform(root)) {
    ResetReadConfigurationState();
    ctx.registry = &registry;
    main.cmbCOMPorts.AddItem("COM1");
    (void)main.cmbCOMPorts.SetListIndex(0);
  }
  ~PtyRig() {
    DisconnectUps(ctx);
    ResetProtocolState();
    ResetReadConfigurationState();
  }
  PtyRig(const PtyRig&) = delete;
  PtyRig& operator=(const PtyRig&) = delete;

  SessionPlatform Platform(const std::string& root) {
    std::string table;
    for (int id = 1; id < 3000; ++id) table += std::to_string(id) + " = [" + std::to_string(id) + "]\n";
    strings.SetFile("/prog/lang/english.lang", table);
    front.system.programDirectory = "/prog";
    front.system.machineRoot = root;
    SessionPlatform p = front.Platform(pump, link, strings);
    p.endProcess = [this](int code) { pump.Quit(code); };
    return p;
  }

  // The first language id of every box shown, in order ("[1016]..." -> 1016).
  std::vector<int> BoxIds() const {
    std::vector<int> ids;
    for (const auto& b : dialogs.boxes) {
      const size_t open = b.text.find('[');
      ids.push_back(open == std::string::npos ? 0 : std::atoi(b.text.c_str() + open + 1));
    }
    return ids;
  }

  EventLoopPump pump;
  PosixSerialLink link;
  MemoryLanguageStrings strings;
  FakeFrontEnd front;
  FakeDialogs& dialogs = front.dialogs;
  MemoryRegistry registry;
  Session session;
  frmMain& main = session.MainWindow();
  AppContext& ctx = session.Context();
  BatteryCatalogue& catalogue = session.Catalogue();
  UpsParameters& params = session.Parameters();
};

}  // namespace mg::test
