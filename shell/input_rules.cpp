#include "shell/input_rules.h"

#include <cmath>
#include <optional>
#include <string>

#include "configuration/battery_catalogue.h"
#include "platform/dialogs.h"
#include "platform/pump.h"
#include "platform/system.h"
#include "settings/settings_records.h"
#include "shell/app_context.h"
#include "shell/frm_main.h"
#include "support/language.h"
#include "support/text_number.h"

namespace mg {

namespace {

// The six time fields. The minutes limits are the largest whole minutes
// below the UPS's three- and four-digit second values (999 div 60 - 1 and
// 9999 div 60 - 1); the message names that number.
struct TimeRule {
  TextBox frmMain::*field;
  int max;
  int a, b, c;  // c == 0: a seconds field (no number in the message)
  const char* replacement;
};

constexpr TimeRule kTimeRules[] = {
    {&frmMain::txtTWLMin, 15, 1041, 1042, 1043, "15"},
    {&frmMain::txtTWLSec, 59, 1044, 1045, 0, "0"},
    {&frmMain::txtSDTMin, 165, 1036, 1037, 1038, "165"},
    {&frmMain::txtSDTSec, 59, 1039, 1040, 0, "0"},
    {&frmMain::txtPOTMin, 15, 1031, 1032, 1033, "15"},
    {&frmMain::txtPOTSec, 59, 1034, 1035, 0, "0"},
};

void Inform(AppContext& ctx, const std::string& text, int icon) {
  if (Dialogs* d = RequireService(ctx.dialogs, "dialogs")) d->MessageBox(text, kAppTitle, kMbOk | icon);
}

std::string Joined(const TextState& texts, int a, int b) {
  return LanguageString(texts, a) + "\r\r" + LanguageString(texts, b);
}

bool Ticked(const CheckBox& box) { return box.Value() == 1; }

}  // namespace

void FilterDigitKey(int& keyAscii) {
  if (keyAscii == 8 || (keyAscii >= '0' && keyAscii <= '9')) return;
  keyAscii = 0;
}

void TimeFieldChanged(AppContext& ctx, TextBox& field) {
  frmMain* w = ctx.main;
  if (w == nullptr) return;
  for (const TimeRule& rule : kTimeRules) {
    if (&(w->*rule.field) != &field) continue;
    const double v = TextToNumber(field.Text());
    if (v >= 0 && v <= rule.max) return;
    std::string text = Joined(ctx.texts, rule.a, rule.b);
    if (rule.c != 0) text += " " + std::to_string(rule.max) + " " + LanguageString(ctx.texts, rule.c);
    Inform(ctx, text, kMbIconInformation);
    field.SetText(rule.replacement);
    return;
  }
}

void ValidateCriticalAlarmTime(AppContext& ctx, std::string& text, bool& ok) {
  ok = false;
  frmMain* w = ctx.main;
  if (w == nullptr || !Ticked(w->chkSDT)) return;
  const double sdtMinutes = TextToNumber(w->txtSDTMin.Text());
  const double alarm = TextToNumber(text);
  if (!(sdtMinutes <= alarm || alarm < 0)) return;

  std::int64_t limit = RoundHalfEven(sdtMinutes);
  if (limit > 0) limit -= 1;
  if (limit < 0) limit = 0;  // a negative SDT text: the alarm cannot go below 0 either
  const Pump* pump = RequireService(ctx.pump, "pump");
  const double now = pump ? static_cast<double>(pump->NowMs()) / 1000.0 : 0.0;
  std::optional<double>& last = ctx.shell.lastAlarmWarning;
  if (!last || (now != *last && std::fabs(now - *last) > 1.0)) {
    last = now;
    Inform(ctx, Joined(ctx.texts, 1046, 1047) + " " + std::to_string(limit) + " " + LanguageString(ctx.texts, 1048),
           kMbIconInformation);
  }
  ok = true;
  text = std::to_string(limit);
  w->txtCriticalAlarmTime.SetFocus();
}

void ValidateLoadCurrent(AppContext& ctx, std::string& text, bool& ok) {
  ok = false;
  frmMain* w = ctx.main;
  const BatteryCatalogue* cat = RequireService(ctx.catalogue, "catalogue");
  if (w == nullptr || cat == nullptr) return;
  // Only the entries the catalogue announced are battery types; the table
  // keeps one empty record even before a catalogue was read.
  const int index = w->cmbAccuType.ListIndex();
  if (index < 0 || index >= cat->NrOfEntries ||
      index >= static_cast<int>(cat->BatteryTable.size())) {
    return;
  }
  const BatteryType& e = cat->BatteryTable[static_cast<size_t>(index)];
  const double v = TextToNumber(text);
  if (e.LoadCurrentLow <= v && v <= e.LoadCurrentHigh) return;
  Inform(ctx,
         Joined(ctx.texts, 1028, 1029) + std::to_string(e.LoadCurrentLow) + " " + LanguageString(ctx.texts, 1030) + " " +
             std::to_string(e.LoadCurrentHigh) + ".",
         kMbIconInformation);
  text = std::to_string(v > e.LoadCurrentHigh ? e.LoadCurrentHigh : e.LoadCurrentLow);
  ok = true;
  w->txtLCS.SetFocus();
}

void EnableDependentControls(frmMain& w) {
  Control* const notificationTimes[] = {&w.txtFirstFalueTime, &w.txtSubsequentFailureTime,
                                        &w.UpDownFirstFalueTime, &w.UpDownSubsequentFailureTime};
  Control* const alarm[] = {&w.txtCriticalAlarmTime, &w.UpDownCriticalAlarmTime, &w.cboShutDownOption,
                            &w.chkShutDownAction, &w.chkIgnoreMissingUPS};
  Control* const program[] = {&w.txtExecuteProgramm, &w.cmdSearchProgramm};
  Control* const options[] = {&w.chkEnableNotifications, &w.chkEnableCriticalAlarmTime};

  const bool monitoring = Ticked(w.chkUPSinstall);
  for (Control* c : options) c->SetEnabled(monitoring);
  if (!monitoring) {
    for (Control* c : notificationTimes) c->SetEnabled(false);
    for (Control* c : alarm) c->SetEnabled(false);
    for (Control* c : program) c->SetEnabled(false);
    return;
  }
  for (Control* c : notificationTimes) c->SetEnabled(Ticked(w.chkEnableNotifications));
  const bool alarmOn = Ticked(w.chkEnableCriticalAlarmTime);
  for (Control* c : alarm) c->SetEnabled(alarmOn);
  for (Control* c : program) c->SetEnabled(alarmOn && Ticked(w.chkShutDownAction));
}

bool CheckInputValid(AppContext& ctx) {
  frmMain* w = RequireService(ctx.main, "main");
  if (w == nullptr) return false;
  bool result = true;

  // 1. The UPS takes the charging current in steps of ten.
  if (IsNumericText(w->txtLCS.Text())) {
    w->txtLCS.SetText(std::to_string(RoundHalfEven(TextToNumber(w->txtLCS.Text())) / 10 * 10));
  }
  // A value the UPS would refuse is corrected here, before it is stored
  // or sent, rather than reported after the whole write.
  std::string lcs = w->txtLCS.Text();
  bool corrected = false;
  ValidateLoadCurrent(ctx, lcs, corrected);
  if (corrected) {
    w->txtLCS.SetText(lcs);
    result = false;
  }

  // 2. The critical alarm must end before the UPS switches itself off. An
  // empty SDT field counts as 0 minutes, which no alarm time is below.
  const MonitorSettingsRecord& m = ctx.settings.MonitorSettings;
  if (m.UPSinstall == 1 && Ticked(w->chkSDT) && m.EnableCriticalAlarm == 1 &&
      TextToNumber(w->txtSDTMin.Text()) <= m.CriticalAlarmTime) {
    Inform(ctx, LanguageString(ctx.texts, 1055), kMbIconExclamation);
    result = false;
  }

  // 3. The program to run before shutting down must exist.
  if (m.ShutDownAction == 1) {
    const std::string& program = m.ExecuteProgram;
    SystemInfo* system = program.empty() ? nullptr : RequireService(ctx.system, "system");
    if (system == nullptr || !system->FileExists(program)) {
      Inform(ctx, LanguageString(ctx.texts, 1058), kMbIconExclamation);
      result = false;
    }
  }
  return result;
}

void AttachInputRules(AppContext& ctx) {
  frmMain* w = RequireService(ctx.main, "main");
  if (w == nullptr) return;

  for (TextBox* box : {&w->txtTWLMin, &w->txtTWLSec, &w->txtSDTMin, &w->txtSDTSec, &w->txtPOTMin, &w->txtPOTSec,
                       &w->txtLCS, &w->txtFirstFalueTime, &w->txtSubsequentFailureTime,
                       &w->txtCriticalAlarmTime}) {
    box->OnKeyPress = [](int& keyAscii) { FilterDigitKey(keyAscii); };
  }
  // Pick-only lists: no Delete, no typed character.
  for (ComboBox* list : {&w->cboShutDownOption, &w->cmbAccuType}) {
    list->OnKeyDown = [](int& keyCode, int) {
      if (keyCode == 46) keyCode = 0;
    };
  }
  for (ComboBox* list : {&w->cboShutDownOption, &w->cmbAccuType, &w->cmbCOMPorts}) {
    list->OnKeyPress = [](int& keyAscii) { keyAscii = 0; };
  }

  for (const TimeRule& rule : kTimeRules) {
    TextBox* field = &(w->*rule.field);
    field->OnChange = [&ctx, field] { TimeFieldChanged(ctx, *field); };
  }

  w->txtCriticalAlarmTime.OnLostFocus = [&ctx, w] {
    std::string text = w->txtCriticalAlarmTime.Text();
    if (TextToNumber(text) <= 0) return;  // 0 and empty are never corrected here
    bool ok = false;
    ValidateCriticalAlarmTime(ctx, text, ok);
    if (ok) w->txtCriticalAlarmTime.SetText(text);
  };
  w->UpDownCriticalAlarmTime.OnChange = [&ctx, w] {
    if (w->UpDownCriticalAlarmTime.Value() <= 0) return;
    std::string text = std::to_string(w->UpDownCriticalAlarmTime.Value());
    bool ok = false;
    ValidateCriticalAlarmTime(ctx, text, ok);
    if (ok) w->UpDownCriticalAlarmTime.SetValue(TextToInt(text));
  };
  w->txtLCS.OnLostFocus = [&ctx, w] {
    std::string text = w->txtLCS.Text();
    bool ok = false;
    ValidateLoadCurrent(ctx, text, ok);
    if (ok) w->txtLCS.SetText(text);
  };
  w->UpDoLCS.OnChange = [&ctx, w] {
    std::string text = std::to_string(w->UpDoLCS.Value());
    bool ok = false;
    ValidateLoadCurrent(ctx, text, ok);
    if (ok) w->UpDoLCS.SetValue(TextToInt(text));
  };

  // Switching the output off time off is allowed but has a consequence the
  // user should know. The warning is for the user's own click (the box has
  // the focus then); a stored or read setting that fills the window is a
  // choice made earlier and is not warned about again at every start.
  w->chkPOT.OnClick = [&ctx, w] {
    if (w->chkPOT.Value() == 0 && w->ActiveControl() == &w->chkPOT) {
      Inform(ctx, Joined(ctx.texts, 1022, 1023), kMbIconInformation);
    }
  };

  for (CheckBox* box : {&w->chkUPSinstall, &w->chkEnableNotifications, &w->chkEnableCriticalAlarmTime,
                        &w->chkShutDownAction}) {
    box->OnClick = [w] { EnableDependentControls(*w); };
  }
  EnableDependentControls(*w);

  ctx.hooks.checkInputValid = [&ctx] { return CheckInputValid(ctx); };
}

}  // namespace mg
