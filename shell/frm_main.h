#pragma once
// The main window as a model: the tabbed configuration window with every
// control at its design-time values. Captions are "@<id>" placeholders that
// TranslateForm replaces when the window loads. The window stays loaded for
// the whole run (it owns the serial port control, the status bar and the
// timers the monitoring uses), shown or hidden.
//
// Behaviour comes from the modules that own it: they fill the controls'
// handler slots (OnClick, OnChange, OnTimer, ...) and the window's event
// slots; this class only holds the controls, the members and the globals
// the window owns.
//
// Threading: UI thread only.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "configuration/ups_settings_controls.h"
#include "firmware/firmware_controls.h"
#include "monitoring/monitoring_controls.h"
#include "platform/controls.h"
#include "protocol/firmware_info_controls.h"
#include "protocol/port_controls.h"
#include "protocol/status_controls.h"
#include "protocol/window_buttons.h"
#include "settings/stored_setting_controls.h"
#include "shell/history_controls.h"

namespace mg {

// The window styles of one window (its Client): each property reads or
// writes one bit of the client's style words. Without a client, reads give
// false and writes do nothing. AutoDrag and AutoSysMenu are only kept.
class clsStyle {
 public:
  bool AutoDrag = false;
  bool AutoSysMenu = false;

  Form* Client() const { return client_; }
  void SetClient(Form* form) { client_ = form; }
  // The stored window; 0 without one (kept for callers that test it).
  std::uintptr_t hWnd() const { return reinterpret_cast<std::uintptr_t>(client_); }

  bool ControlBox() const { return Bit(false, kWsSysMenu); }
  void SetControlBox(bool on) { SetBit(false, kWsSysMenu, on); }
  bool MaxButton() const { return Bit(false, kWsMaximizeBox); }
  void SetMaxButton(bool on) { SetBit(false, kWsMaximizeBox, on); }
  bool MinButton() const { return Bit(false, kWsMinimizeBox); }
  void SetMinButton(bool on) { SetBit(false, kWsMinimizeBox, on); }
  bool Sizable() const { return Bit(false, kWsThickFrame); }
  void SetSizable(bool on) { SetBit(false, kWsThickFrame, on); }
  // Reads true when either of the two caption bits is set.
  bool Titlebar() const;
  void SetTitlebar(bool on) { SetBit(false, kWsCaption, on); }
  bool ToolWindow() const { return Bit(true, kWsExToolWindow); }
  void SetToolWindow(bool on) { SetBit(true, kWsExToolWindow, on); }
  bool TopMost() const { return Bit(true, kWsExTopmost); }
  void SetTopMost(bool on) { SetBit(true, kWsExTopmost, on); }
  bool WhatsThisButton() const { return Bit(true, kWsExContextHelp); }
  void SetWhatsThisButton(bool on) { SetBit(true, kWsExContextHelp, on); }

 private:
  bool Bit(bool ex, std::uint32_t bit) const;
  void SetBit(bool ex, std::uint32_t bit, bool on);
  Form* client_ = nullptr;
};

// The controls are grouped by the module whose behaviour they carry; each
// group is declared in that module's folder, so the module works with its
// group without knowing the window. The window adds the about tab, the tab
// control, the buttons and the image lists of the tab pictures, and lays
// everything out (Design), in the same order whatever group a control is in.
class frmMain : public Form,
                public StatusBarControls,
                public UpsSettingsControls,
                public FirmwareControls,
                public FirmwareInfoControls,
                public PortControls,
                public MonitoringControls,
                public WindowButtons,
                public HistoryControls,
                public StatusReporter {
 public:
  frmMain();
  ~frmMain() override;

  // The status panels and the pointer, as an exchange reports them.
  void ShowPanelText(int panel, const std::string& text) override;
  void ShowPanelPicture(int panel, int picture) override;
  void ShowPointer(int pointer) override;

  // Image lists and pictures: mask colour RGB(128, 0, 0), background the
  // window's colour, and the tab and about pictures by their fixed numbers.
  void ShowTabPictures();

  // Enabled = flag for every control whose container is one of the UPS
  // settings frames (Settings_UPS_Frame, Settings_Battery_Frame,
  // fraPowerFailLevel) resp. the firmware update frame; the frames
  // themselves and controls elsewhere keep their state.
  void EnableUpsSettingControls(bool flag);
  void EnableFirmwareControls(bool flag);

  // Close requests: the window's own close command (title bar, Alt+F4) is
  // refused; for any other reason CloseSequence runs (disconnect, hand the port back to the service).
  void Form_QueryUnload(int& cancel, int unloadMode);
  std::function<void()> CloseSequence;

  // ---- members ----
  clsStyle mStyle;
  // true when the UPS settings may be edited (tray monitoring off).
  bool mEditable = false;
  // The controls of the stored settings, for the settings load and save
  // (pointing at this window's own; set by the constructor).
  StoredSettingControls storedSettingControls;

  // ---- tabs ----
  TabControl SSTab1{"SSTab1"};

  // Tab 0: about.
  Frame fraAbout{"fraAbout"};
  PictureBox picAbout{"picAbout"};
  PictureBox picLogo{"picLogo"};
  Label labTitel{"labTitel"};
  Label labCompany{"labCompany"};
  Label Label1{"Label1"};
  Label labVersion{"labVersion"};
  Label lblBuild{"lblBuild"};
  Label lblBuildNr{"lblBuildNr"};

  // On the UPS settings and firmware tabs: why their controls are greyed
  // and how to change that; shown while tray monitoring is on.
  Label lblSettingsLocked{"lblSettingsLocked"};
  Label lblFirmwareLocked{"lblFirmwareLocked"};

  // ---- on the window, outside the tabs ----
  // cmdResetBatteryStatus: MonitoringControls.
  // cmdDefaultValues, cmdOK, cmdCancel, cmdApply: WindowButtons.
  // imgListIcon3232: 1 battery, 2 information, 3 port, 4 settings, 5 upgrade.
  ImageList imgListIcon3232{"imgListIcon3232", 5};
  // imgListAboutBox: 1 about picture, 2 logo.
  ImageList imgListAboutBox{"imgListAboutBox", 2};

 private:
  void PointStoredSettingControls();
  void Design();
  void DesignSettingsTab();
  void DesignServiceTab();
  void DesignHistoryTab();
  void Put(Control& c, Control* container, std::string caption = {});
};

struct AppContext;

// Hands window to ctx: ctx.main and the window's parts the lower modules
// reach through the context, its stored settings' controls among them (all
// nullptr for no window), and binds the
// setting commands' values to the window (SettingCommandValue, through
// the context's SettingValueSource).
void SetMainWindow(AppContext& ctx, frmMain* window);

}  // namespace mg
