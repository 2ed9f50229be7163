// Saving the settings: one store batch for the whole save, then the
// desktop's log-in entry.
#include <cstdint>
#include <limits>
#include <string>

#include "configuration/ups_parameters.h"
#include "platform/autostart.h"
#include "platform/controls.h"
#include "platform/registry.h"
#include "platform/system.h"
#include "settings/registry_settings.h"
#include "settings/registry_store.h"
#include "settings/settings_context.h"
#include "settings/settings_records.h"
#include "settings/stored_settings.h"
#include "support/text_number.h"

namespace mg {

namespace {

// Passes every call to the store and remembers whether a write failed.
// SaveRegistryValue swallows errors, as every caller of it expects; the
// save needs to know so that it can drop the whole batch instead of
// committing a store that holds part of the new settings.
class WriteWatch : public RegistryBackend {
 public:
  explicit WriteWatch(RegistryBackend& inner) : inner_(inner) {}
  bool Failed() const { return failed_; }

  long OpenKey(std::uint32_t hive, std::string_view path) override {
    return inner_.OpenKey(hive, path);
  }
  long CreateKey(std::uint32_t hive, std::string_view path) override {
    return Note(inner_.CreateKey(hive, path));
  }
  long QueryValue(std::uint32_t hive, std::string_view path, std::string_view name,
                  RegValue* out) override {
    return inner_.QueryValue(hive, path, name, out);
  }
  long SetValue(std::uint32_t hive, std::string_view path, std::string_view name,
                const RegValue& value) override {
    return Note(inner_.SetValue(hive, path, name, value));
  }
  long Flush(std::uint32_t hive, std::string_view path) override {
    return Note(inner_.Flush(hive, path));
  }
  long BeginBatch() override { return inner_.BeginBatch(); }
  long CommitBatch() override { return inner_.CommitBatch(); }
  void RollbackBatch() override { inner_.RollbackBatch(); }

 private:
  long Note(long status) {
    if (status != kRegOk) failed_ = true;
    return status;
  }
  RegistryBackend& inner_;
  bool failed_ = false;
};

// A numeric text box as the number its text starts with (0 for none), cut
// to the 32-bit range a REG_DWORD setting holds.
long long BoxNumber(const TextBox& box) {
  const std::int64_t n = RoundHalfEven(TextToNumber(box.Text()));
  constexpr std::int64_t lo = std::numeric_limits<std::int32_t>::min();
  constexpr std::int64_t hi = std::numeric_limits<std::int32_t>::max();
  return n < lo ? lo : n > hi ? hi : n;
}

// What the store keeps for a row of the configuration key.
StoreValue SavedValue(const StoredSettingControls& w, const StoredSetting& s) {
  switch (s.kind) {
    case SettingKind::Version: return ProgramVersionText();
    case SettingKind::Check: return static_cast<long long>(CheckOf(w, s).Value());
    case SettingKind::Number: return BoxNumber(TextOf(w, s));
    case SettingKind::Index: return static_cast<long long>(ListOf(w, s).ListIndex());
    case SettingKind::Port: return ListOf(w, s).Text();
    case SettingKind::Path: return TextOf(w, s).Text();
    case SettingKind::Level:
      return static_cast<long long>(GetPowerFailLevel((*w.optPowerFailLevel)[0], (*w.optPowerFailLevel)[1]));
    case SettingKind::Start: break;
  }
  return std::string();
}

}  // namespace

std::string UpsStartCommand(SettingsContext& ctx, bool run) {
  const std::string program = ctx.system ? ctx.system->ProgramPath() : std::string();
  return program + std::string(run ? kRunArgument : kDoNothingArgument);
}

SaveOutcome SaveRegistrySettings(SettingsContext& ctx) {
  SaveOutcome outcome;
  GenerateUPSMonitioringFlag(ctx.settings);
  if (ctx.storedControls == nullptr || ctx.registry == nullptr) return outcome;
  const StoredSettingControls& w = *ctx.storedControls;

  // The whole save is one batch of the store (one SQLite transaction): a
  // write that fails, or a crash before the commit, leaves the store as it
  // was, never holding half of the old settings and half of the new.
  WriteWatch store(*ctx.registry);
  if (store.BeginBatch() != kRegOk) return outcome;
  const bool run = w.chkUPSinstall->Value() == 1;
  for (const StoredSetting& s : StoredSettings()) {
    if (s.kind == SettingKind::Start) {
      SaveRegistryValue(store, kHkeyLocalMachine, kRunKey, s.name, s.type, UpsStartCommand(ctx, run));
    } else {
      SaveRegistryValue(store, kHkeyLocalMachine, kConfigurationKey, s.name, s.type,
                        SavedValue(w, s));
    }
  }

  if (store.Failed()) {
    store.RollbackBatch();
    return outcome;
  }
  if (store.CommitBatch() != kRegOk) {
    store.RollbackBatch();
    return outcome;
  }
  outcome.stored = true;

  // The desktop starts the program at log-in the way "UpsStart" says. Only
  // a committed save moves the entry, so both always agree.
  if (ctx.autostart != nullptr) {
    const std::string program = ctx.system ? ctx.system->ProgramPath() : std::string();
    const std::string_view argument = (run ? kRunArgument : kDoNothingArgument).substr(1);
    outcome.autostartWritten = ctx.autostart->WriteEntry(program, argument, &outcome.autostartError);
  }
  return outcome;
}

}  // namespace mg
