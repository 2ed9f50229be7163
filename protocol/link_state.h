#pragma once
// What the program knows about its link to the UPS while it runs: whether
// an exchange is under way, how long the last command was, which firmware
// answers. One record per session (LinkContext::link), so two sessions in
// one process talk to their UPSes without seeing each other's exchanges.
//
// Threading: UI thread only.

#include <cstdint>
#include <optional>
#include <string>

namespace mg {

class TextBox;

// Where setting commands take their values. The UPS-settings model
// provides them: the command table knows which commands carry a value, not
// where the values come from.
class SettingValueSource {
 public:
  // The value the setting command `code` carries after its "#XXX=" head,
  // built from the UPS settings as they stand now; std::nullopt when
  // nothing may be sent for it now. With `hold` the value is also kept as
  // the one sent in the current write.
  virtual std::optional<std::string> SettingValue(std::int32_t code, bool hold) = 0;

 protected:
  ~SettingValueSource() = default;
};

struct LinkState {
  // The number of SendUpsCommand calls running now; 0 between exchanges.
  // Non-forced commands stay out while it is above zero; forced ones nest.
  std::int32_t commandsInProgress = 0;
  // Characters of the text SendCommandText last wrote (no terminator); a
  // call on a closed port leaves it unchanged. SameLengthReply waits for
  // this many.
  std::int32_t lastSentLength = 0;
  // True exactly after a probe whose answer held "err000" (the UPS runs its
  // boot loader). Reset at the start of every probe.
  bool bootMode = false;
  // Set by the firmware upgrade for the whole of its dialogue with the UPS,
  // cleared on every way out of it. From the upgrade's connection to the
  // end of its closing phase the port carries a transfer that nothing may
  // interrupt: a reconnect would close and reopen the port under it, a
  // probe or read would mix its bytes into the blocks and discard the UPS's
  // answers. Code that reacts to the line on its own accord (the comm-event
  // handler on a CTS or CD change, timers that reconnect) leaves the port
  // alone while it is set; the line states are evaluated again when the
  // upgrade has finished (the main window is reloaded then).
  bool upgradeInProgress = false;
  // 0 when the main window is loaded; 1 after the first successful normal
  // connection. While 0, a successful connection also identifies the
  // firmware and reads the battery status.
  std::int32_t connectedOnce = 0;
  // The boot loader's "too old for an upgrade" message is shown once per run.
  bool bootLoaderTooOldShown = false;
  // The text box that shows the identified firmware version (the main
  // window's txtFirmware_Version), bound by the session. The version gates
  // read it afresh on every call, so a new identification opens or closes
  // them at once. No box: the version is empty and every gate is closed.
  const TextBox* versionSource = nullptr;
  // Where setting commands take their values, bound with the main window.
  // None: a setting command has nothing to send.
  SettingValueSource* settingValues = nullptr;
};

}  // namespace mg
