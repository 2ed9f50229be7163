#pragma once
// The services and windows the logic works with, handed in at start-up (the
// app wires the Linux and Qt implementations, tests wire fakes). Nothing in
// the logic reaches the operating system except through these.
//
// The per-run globals (g_commandsInProgress, g_bootMode, ...) live in the
// module that owns them, next to the code that sets them.

namespace mg {

class Pump;
class SerialLink;
class RegistryBackend;
class Profile;
class Dialogs;
class SystemInfo;
class Tray;
class LanguageStrings;
class frmMain;
class frmDummyTrayIcon;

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
};

}  // namespace mg
