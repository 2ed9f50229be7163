#pragma once
// The UPS parameters on the command line: one NAME=VALUE per parameter, in
// the units the main window shows them in.
//
//   NAME      window controls                       VALUE
//   TWL       chkTWL, txtTWLMin, txtTWLSec           off | M:SS | seconds
//   SDT       chkSDT, txtSDTMin, txtSDTSec           off | M:SS | seconds
//   POT       chkPOT, txtPOTMin, txtPOTSec           off | M:SS | seconds
//   LCS       txtLCS                                 milliamperes
//   PFL       optPowerFailLevel (firmware 02.00 on)  180 | 215 (volts)
//   BATTERY   cmbAccuType                            a battery type's name
//   MONITOR   chkUPSinstall (a setting of this PC)   on | off
//
// read also prints, read-only, what the read mirrored into the settings
// store for the firmware's gates (FIRMWARE, CTL, CTH, TMP, AGE, DIT, LTL,
// CCD, RCL, RCH, RBS).

#include <string>
#include <utility>
#include <vector>

namespace mg {
class frmMain;
struct AppContext;
struct LinkState;
}  // namespace mg

namespace mg::ctl {

struct Assignment {
  std::string name;   // upper case
  std::string value;  // normalised ("off", "M:SS", digits, or the battery name)
};

// Checks the syntax of "NAME=VALUE" and normalises it. false with a one-line
// reason for an unknown name, a read-only one, or a value of the wrong form.
bool ParseAssignment(const std::string& text, Assignment* out, std::string* error);

// The input rules the window holds a value to, checked before anything is
// stored or sent: a time's minutes up to 15 (TWL, POT) or 165 (SDT) and its
// seconds up to 59; LCS in steps of 10 mA. false with the reason.
bool CheckInputRange(const Assignment& a, std::string* error);

// A battery type of the catalogue with the charging currents it allows.
struct BatteryRange {
  std::string name;
  int low = 0;   // milliamperes
  int high = 0;
};
std::vector<BatteryRange> BatteryRanges(const AppContext& ctx);

// The charging current and the battery type a write leaves on the UPS must
// fit together: the given LCS, or else what the window shows (the UPS's
// value after a read), within the range of the given BATTERY, or else of
// the selected type. false with the reason and the arguments that would
// resolve it (the nearest bound as LCS=, the narrowest type whose range
// holds the current as BATTERY=). Nothing to check without a known type.
bool CheckChargingCurrent(AppContext& ctx, const std::vector<Assignment>& wanted, std::string* error);

// The writable parameters, in the order read prints them.
const std::vector<std::string>& WritableNames();

// What the window shows for a writable parameter, in the form above; ""
// for PFL when the firmware (as link's version gates read it) has no
// power-fail level.
std::string ShownValue(const LinkState& link, const frmMain& w, const std::string& name);

// Puts a value into the window's controls. false with a reason when it
// cannot be shown there (a battery name the catalogue lacks, PFL on a
// firmware without it).
bool ShowValue(const LinkState& link, frmMain& w, const Assignment& a, std::string* error);

// Every parameter as read prints it: the writable ones from the window,
// then the store's mirrors for the gates the firmware opens.
std::vector<std::pair<std::string, std::string>> ReadableValues(AppContext& ctx);

}  // namespace mg::ctl
