#pragma once
// The battery catalogue and the UPS parameter model on the main window:
// the same operations as battery_catalogue.h and parameter_values.h, taking
// their catalogue, controls, dialogs and texts from the ConfigurationContext (the
// catalogue at ctx.catalogue, the UPS settings tab at ctx.upsSettings,
// message boxes at ctx.dialogs, texts through the language in use).
//
// Each does nothing (or returns the empty result) while a service it needs
// is missing from the context. Threading: UI thread only.

#include "configuration/parameter_values.h"
#include "configuration/ups_parameters.h"

namespace mg {

struct ConfigurationContext;

// Reads "upsconfig.cfg" from the program directory (ctx.system) through the
// INI reader (ctx.profile) into *ctx.catalogue.
void ReadUpsConfigFile(ConfigurationContext& ctx);

// Fills ctx.upsSettings->cmbAccuType from *ctx.catalogue ("#othertype#"
// becomes language string 272).
void FillAccuTypeList(ConfigurationContext& ctx);

// The click handler of ctx.upsSettings->cmbAccuType: the load-current
// check, the message 1024 + 3300/3301 with the application title, the
// nearer end of the type's range and the focus on txtLCS. AttachAccuTypeClick installs it
// as the combo box's OnClick. Does nothing while an AccuTypeCheckHold lives.
void cmbAccuType_Click(ConfigurationContext& ctx);
void AttachAccuTypeClick(ConfigurationContext& ctx);

// Held while the program itself puts a battery type and a charging current
// into the window one after the other (the settings load, an import): the
// type beside the current of before says nothing about the pair being
// loaded, so the click handler keeps still. Whoever holds it judges the
// pair once both are in, with cmbAccuType_Click after the hold ends.
// Holds nest; the count is the context's, so another session is not held.
class AccuTypeCheckHold {
 public:
  explicit AccuTypeCheckHold(ConfigurationContext& ctx);
  ~AccuTypeCheckHold();
  AccuTypeCheckHold(const AccuTypeCheckHold&) = delete;
  AccuTypeCheckHold& operator=(const AccuTypeCheckHold&) = delete;

 private:
  ConfigurationContext& ctx_;
};

// The window's UPS-parameter controls as plain values (catalogue included).
ParameterInputs ParameterInputsFrom(const ConfigurationContext& ctx);

// The snapshot of those controls; PFL only when fwAtLeast0200.
ParameterSnapshot TakeParameterSnapshot(const ConfigurationContext& ctx, bool fwAtLeast0200);

// The value text of setting command `code` (commands.h) for the window as it
// stands; with `hold` also held in *ctx.upsParameters (when there is one).
// std::nullopt for a code that carries no setting, for a battery-type
// setting while there is no window, and wherever ParameterValue has nothing
// to send. SetMainWindow binds it as the link's setting values.
std::optional<std::string> SettingCommandValue(ConfigurationContext& ctx, std::int32_t code, bool hold);

}  // namespace mg
