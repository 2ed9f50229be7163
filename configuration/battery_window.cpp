/*
 * Connects the window and its context to catalogue and parameter functions that know nothing of
 * either. Each entry point first tests the context pointers it needs, then calls an overload of
 * the same name that takes plain arguments. A setting command travels from its code through the
 * table to a parameter, then through a fresh reading of the controls to its value text, and is
 * optionally recorded on the way.
 */
#include "configuration/battery_window.h"

#include <utility>

#include "configuration/battery_catalogue.h"
#include "configuration/configuration_context.h"
#include "configuration/ups_settings_controls.h"
#include "platform/system.h"
#include "protocol/commands.h"
#include "support/language.h"

namespace mg {

namespace {

std::string Text(int id) { return LanguageString(id); }

// The setting each setting command sends.
constexpr std::pair<std::int32_t, UpsParam> kSettingCommands[] = {
    {kCmdTWL, UpsParam::TWL}, {kCmdSDT, UpsParam::SDT}, {kCmdPOT, UpsParam::POT},
    {kCmdPFL, UpsParam::PFL}, {kCmdCTL, UpsParam::CTL}, {kCmdCTH, UpsParam::CTH},
    {kCmdLCS, UpsParam::LCS}, {kCmdAGE, UpsParam::AGE}, {kCmdCCD, UpsParam::CCD},
    {kCmdRCL, UpsParam::RCL}, {kCmdRCH, UpsParam::RCH}, {kCmdDIT, UpsParam::DIT},
    {kCmdLTL, UpsParam::LTL}, {kCmdRBS, UpsParam::RBS},
};

}  // namespace

void ReadUpsConfigFile(ConfigurationContext& ctx) {
  if (ctx.profile == nullptr || ctx.system == nullptr || ctx.catalogue == nullptr) return;
  // Three arguments select the context-free overload, so this is not recursion.
  ReadUpsConfigFile(*ctx.profile, ctx.system->ProgramDirectory(), *ctx.catalogue);
}

void FillAccuTypeList(ConfigurationContext& ctx) {
  if (ctx.upsSettings == nullptr || ctx.catalogue == nullptr) return;
  FillAccuTypeList(*ctx.catalogue, ctx.upsSettings->cmbAccuType, Text);
}

// A count rather than a flag lets holds overlap: with two alive it is 2, and ending the inner one
// leaves 1, so clicks stay ignored.
AccuTypeCheckHold::AccuTypeCheckHold(ConfigurationContext& ctx) : ctx_(ctx) { ++ctx_.accuTypeCheckHolds; }
AccuTypeCheckHold::~AccuTypeCheckHold() { --ctx_.accuTypeCheckHolds; }

void cmbAccuType_Click(ConfigurationContext& ctx) {
  if (ctx.accuTypeCheckHolds > 0) return;
  if (ctx.upsSettings == nullptr || ctx.catalogue == nullptr || ctx.dialogs == nullptr) return;
  UpsSettingsControls& w = *ctx.upsSettings;
  // The focus move is handed over as a callback, which leaves it to the catalogue check whether to
  // use it.
  cmbAccuType_Click(*ctx.catalogue, w.cmbAccuType, w.txtLCS, *ctx.dialogs, Text, kAppTitle,
                    [&w] { w.txtLCS.SetFocus(); });
}

void AttachAccuTypeClick(ConfigurationContext& ctx) {
  if (ctx.upsSettings == nullptr) return;
  // The handler keeps a pointer to the context, so the context must outlive the combo box's use of
  // it.
  ConfigurationContext* c = &ctx;
  ctx.upsSettings->cmbAccuType.OnClick = [c] { cmbAccuType_Click(*c); };
}

ParameterInputs ParameterInputsFrom(const ConfigurationContext& ctx) {
  ParameterInputs in;
  in.catalogue = ctx.catalogue;
  const UpsSettingsControls* w = ctx.upsSettings;
  // Without a window the defaults remain, including batteryIndex -1, which means no battery type
  // is selected.
  if (w == nullptr) return in;
  in.twlOn = w->chkTWL.Value();
  in.twlMinutes = w->txtTWLMin.Text();
  in.twlSeconds = w->txtTWLSec.Text();
  in.sdtOn = w->chkSDT.Value();
  in.sdtMinutes = w->txtSDTMin.Text();
  in.sdtSeconds = w->txtSDTSec.Text();
  in.potOn = w->chkPOT.Value();
  in.potMinutes = w->txtPOTMin.Text();
  in.potSeconds = w->txtPOTSec.Text();
  in.powerFailLevel = GetPowerFailLevel(w->optPowerFailLevel[0], w->optPowerFailLevel[1]);
  in.lcs = w->txtLCS.Text();
  in.batteryIndex = w->cmbAccuType.ListIndex();
  return in;
}

ParameterSnapshot TakeParameterSnapshot(const ConfigurationContext& ctx, bool fwAtLeast0200) {
  return TakeParameterSnapshot(ParameterInputsFrom(ctx), fwAtLeast0200);
}

std::optional<std::string> SettingCommandValue(ConfigurationContext& ctx, std::int32_t code, bool hold) {
  for (const auto& [c, param] : kSettingCommands) {
    if (c != code) continue;
    // Battery-type settings need a catalogue and a selection; the value
    // functions answer "nothing to send" without them.
    if (ctx.upsSettings == nullptr && ParamInfo(param).fromBatteryType) return std::nullopt;
    const auto value = ParameterValue(param, ParameterInputsFrom(ctx));
    if (!value) return std::nullopt;
    // Recording happens only once a value exists, so a setting with nothing to send leaves the
    // earlier record and its sent mark alone.
    if (hold && ctx.upsParameters != nullptr) HoldParameterValue(*ctx.upsParameters, param, *value);
    return value->text;
  }
  return std::nullopt;
}

}  // namespace mg
