#pragma once
// frmDummyTrayIcon: the hidden window that owns the notification-area icon
// and holds the program's life. Loading it adds the icon and loads the main
// window.
//
// Threading: UI thread only.

#include <functional>
#include <string>
#include <vector>

#include "monitoring/monitor_context.h"
#include "platform/controls.h"
#include "shell/app_context.h"

namespace mg {

// The longest tooltip the icon carries, in characters.
inline constexpr std::size_t kTrayTipMax = 63;

// text cut to at most max characters (UTF-8 aware: a character is never
// split).
std::string CutToCharacters(const std::string& text, std::size_t max);

class frmDummyTrayIcon : public Form, public MonitorTray {
 public:
  explicit frmDummyTrayIcon(AppContext& ctx);

  // Loads the window once (Form_Load); a loaded window stays as it is.
  void Load();
  // Unloads it; the icon goes with it if it is still there.
  void Unload();
  bool IsLoaded() const { return loaded_; }

  // Adds the icon with picture icon and the tooltip language string textId.
  void CreateTrayIcon(int icon, int textId);
  // Changes picture and tooltip of the icon.
  void UpdateTrayIcon(int icon, int textId);
  // An outage shown over the connection's state: picture icon (5..7,
  // monitoring/outage_status.h) and tooltip tip (cut to kTrayTipMax). Icon
  // 0 takes it away and the connection's picture and tooltip return. It
  // never covers the boot loader's picture (4). The connection's changes
  // (CreateTrayIcon, UpdateTrayIcon) are kept beneath it meanwhile. The
  // icon is changed only when what it shows changes.
  void ShowOutage(int icon, const std::string& tip) override;
  // The critical state's input block: the window's Enabled.
  void EnableTrayInput(bool on) override { SetEnabled(on); }
  // Removes the icon.
  void RemoveFromTray();

  // A mouse action on the icon (kTrayLeftDoubleClick, kTrayRightButtonUp),
  // taken only while the main window has finished its first load and is
  // enabled (no dialog of the program open): a double click shows the main
  // window through the Configuration entry when it is hidden.
  void Form_MouseMove(int action);
  // Whether the menu may act now: the main window has finished its first
  // load and is enabled (no dialog of the program open), no menu action is
  // still running and the program is not ending. While it may not, the
  // tray shows the entries greyed.
  bool MenuMayOpen() const;
  // True while a menu action runs (its dialogs may let events in).
  bool mActionRunning = false;
  // The menu's entries in order (separators have the caption "-").
  std::vector<MenuItem*> MenuItems();

  // The icon as it shows now (0 and "" before the first CreateTrayIcon):
  // the outage's while one is shown, else the connection's; and whether it
  // is meant to be in the tray. Kept even without a tray host, so the
  // state is the same on every desktop.
  int IconIndex() const { return Covered() ? outageIcon_ : icon_; }
  const std::string& TipText() const { return Covered() ? outageTip_ : tip_; }
  bool IconPresent() const { return present_; }

  // Overrides for tests: the language string of an id (default
  // LanguageString) and the translation of the window's captions after the
  // main window has loaded (default TranslateForm).
  std::function<std::string(int id)> LoadString;
  std::function<void(Form&)> Translate;

  // The pop-up menu of the icon; the captions are the language strings
  // 400..404, translated when the window loads. The click handlers are
  // installed by AttachTrayMenu (shell/tray_menu.h).
  MenuItem mnuTrayMenu{"mnuTrayMenu"};
  MenuItem mnuConfiguration{"mnuConfiguration"};
  MenuItem mnuSep1{"mnuSep1"};
  MenuItem mnuImport{"mnuImport"};
  MenuItem mnuExport{"mnuExport"};
  MenuItem mnuSep2{"mnuSep2"};
  MenuItem mnuSecConfig{"mnuSecConfig"};
  MenuItem mnuSep3{"mnuSep3"};
  MenuItem mnuExit{"mnuExit"};

 private:
  void Form_Load();
  std::string TipFor(int textId) const;
  bool Covered() const;

  AppContext& ctx_;
  bool loaded_ = false;
  bool present_ = false;
  bool saidNoTray_ = false;
  int icon_ = 0;  // the connection's picture and tooltip
  std::string tip_;
  int outageIcon_ = 0;  // the outage's, 0: none
  std::string outageTip_;
};

// Hands window to ctx: ctx.trayWindow, and the monitoring's view of it
// (ctx.monitorTray); nullptr for none.
void SetTrayWindow(AppContext& ctx, frmDummyTrayIcon* window);

}  // namespace mg
