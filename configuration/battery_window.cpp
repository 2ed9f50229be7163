#include "configuration/battery_window.h"

#include "configuration/battery_catalogue.h"
#include "configuration/ups_settings_controls.h"
#include "platform/system.h"
#include "shell/app_context.h"
#include "support/language.h"

namespace mg {

namespace {

std::string Text(int id) { return LanguageString(id); }

}  // namespace

void ReadUpsConfigFile(AppContext& ctx) {
  if (ctx.profile == nullptr || ctx.system == nullptr || ctx.catalogue == nullptr) return;
  ReadUpsConfigFile(*ctx.profile, ctx.system->ProgramDirectory(), *ctx.catalogue);
}

void FillAccuTypeList(AppContext& ctx) {
  if (ctx.upsSettings == nullptr || ctx.catalogue == nullptr) return;
  FillAccuTypeList(*ctx.catalogue, ctx.upsSettings->cmbAccuType, Text);
}

AccuTypeCheckHold::AccuTypeCheckHold(AppContext& ctx) : ctx_(ctx) { ++ctx_.accuTypeCheckHolds; }
AccuTypeCheckHold::~AccuTypeCheckHold() { --ctx_.accuTypeCheckHolds; }

void cmbAccuType_Click(AppContext& ctx) {
  if (ctx.accuTypeCheckHolds > 0) return;
  if (ctx.upsSettings == nullptr || ctx.catalogue == nullptr || ctx.dialogs == nullptr) return;
  UpsSettingsControls& w = *ctx.upsSettings;
  cmbAccuType_Click(*ctx.catalogue, w.cmbAccuType, w.txtLCS, *ctx.dialogs, Text, kAppTitle,
                    [&w] { w.txtLCS.SetFocus(); });
}

void AttachAccuTypeClick(AppContext& ctx) {
  if (ctx.upsSettings == nullptr) return;
  AppContext* c = &ctx;
  ctx.upsSettings->cmbAccuType.OnClick = [c] { cmbAccuType_Click(*c); };
}

ParameterInputs ParameterInputsFrom(const AppContext& ctx) {
  ParameterInputs in;
  in.catalogue = ctx.catalogue;
  const UpsSettingsControls* w = ctx.upsSettings;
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

ParameterSnapshot TakeParameterSnapshot(const AppContext& ctx, bool fwAtLeast0200) {
  return TakeParameterSnapshot(ParameterInputsFrom(ctx), fwAtLeast0200);
}

}  // namespace mg
