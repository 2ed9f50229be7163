#pragma once
// The services and windows the logic works with, handed in at start-up (the
// app wires the Linux and Qt implementations, tests wire fakes). Nothing in
// the logic reaches the operating system except through these.
//
// The per-run globals (g_commandsInProgress, g_bootMode, ...) live in the
// module that owns them, next to the code that sets them.

#include <functional>
#include <string_view>

namespace mg {

// The caption of the program's message boxes.
inline constexpr std::string_view kAppTitle = "mainsguard";

class Form;
class InstanceLock;
class Pump;
class SerialLink;
class RegistryBackend;
class Profile;
class Dialogs;
class SystemInfo;
class Tray;
class LanguageStrings;
class Autostart;
class frmMain;
class frmDummyTrayIcon;
struct BatteryCatalogue;
struct UpsParameters;

struct AppContext {
  Pump* pump = nullptr;
  SerialLink* serial = nullptr;          // the one port of the program (frmMain's)
  RegistryBackend* registry = nullptr;   // the machine's settings store
  Profile* profile = nullptr;            // INI files
  Dialogs* dialogs = nullptr;            // message boxes
  SystemInfo* system = nullptr;
  Tray* tray = nullptr;                  // notification-area icon
  LanguageStrings* strings = nullptr;    // language tables, loaded by numeric id
  frmMain* main = nullptr;               // the main window model, loaded for the whole run
  frmDummyTrayIcon* trayWindow = nullptr;
  InstanceLock* instance = nullptr;      // single-instance check of Main
  Autostart* autostart = nullptr;        // the desktop's start-at-log-in entry (may be nullptr)
  // Records that live for the whole run: the battery catalogue as last read
  // (BatteryTable, index i = cmbAccuType item i) and the values last sent to
  // the UPS. Commands read the first and write the second; may be nullptr
  // where nothing needs them.
  BatteryCatalogue* catalogue = nullptr;
  UpsParameters* upsParameters = nullptr;

  // Seams to the window layer and the process. The app sets them; tests
  // record. Each may be empty, which does nothing.
  struct Hooks {
    // Opens what only a normal start needs (the settings store); the first
    // thing StartApplication does, so that a second instance or an
    // immediate end leaves them untouched.
    std::function<void()> openServices;
    // Builds frmMain and runs its load sequence (settings, connection,
    // monitoring); called by the tray window's load.
    std::function<void()> loadMainWindow;
    // frmMain's unload sequence (closes the port, restarts a service the
    // load had stopped); called by ExitApplication.
    std::function<void()> unloadMainWindow;
    // Ends the run: the app leaves its event loop and the process exits
    // with exitCode. Called last by ExitApplication.
    std::function<void(int exitCode)> endProcess;
    // Window placement on screen (CenterForm, MakeTopmost).
    std::function<void(Form&)> centerForm;
    std::function<void(Form&)> makeTopmost;
  } hooks;
};

}  // namespace mg
