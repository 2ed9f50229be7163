#pragma once
// The program's side for configuration reads and writes: the protocol
// fixture (main window, recording dialogs, "[id]" language texts, loopback
// link on virtual time) plus a settings store in memory and a battery
// catalogue, against the in-process UPS simulator.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "configuration/battery_catalogue.h"
#include "configuration/read_configuration.h"
#include "configuration/write_configuration.h"
#include "platform/fake/memory_registry.h"
#include "protocol/protocol_fixture.h"
#include "settings/registry_store.h"
#include "settings/settings_records.h"
#include "sim/lib/ups_replies.h"

namespace mg::test {

// The store in memory, remembering the names of the values written, in
// order.
class RecordingRegistry : public MemoryRegistry {
 public:
  long SetValue(std::uint32_t hive, std::string_view path, std::string_view name,
                const RegValue& value) override {
    const long status = MemoryRegistry::SetValue(hive, path, name, value);
    if (status == kRegOk) written.emplace_back(name);
    return status;
  }
  std::vector<std::string> written;
};

class ReadWriteTest : public ProtocolTest {
 protected:
  void SetUp() override {
    ProtocolTest::SetUp();
    ctx.registry = &registry;
    // The read and write are looked at on their own: the battery status
    // queries of a first connection (tested with the monitoring) stay out
    // of their command lists and store writes.
    ctx.hooks.readBatteryStatus = [](bool) { return std::int32_t{0}; };
    ctx.hooks.readResetBatteryStatus = [](bool) { return std::int32_t{0}; };
  }
  void TearDown() override {
    ProtocolTest::TearDown();
  }

  // A simulated UPS of the given firmware, connected as at start-up (the
  // first connection identifies it), its log emptied and no box shown yet.
  void ConnectTo(const std::string& firmware, sim::UpsConfig config = {}) {
    config.firmware = firmware;
    StartSim(std::move(config));
    ASSERT_TRUE(ConnectUps(ctx, false));
    ups->Device().Log().Clear();
    ASSERT_TRUE(dialogs.boxes.empty());
  }

  std::string Mirror(std::string_view name) {
    return ReadRegistryValue(registry, kHkeyLocalMachine, kConfigurationKey, name);
  }

  // Catalogue entries whose load-current range holds every LCS used here.
  static BatteryType Battery(std::string name, int ctl, int cth, int age, std::string ccd,
                             std::string rcl, std::string rch) {
    BatteryType b;
    b.BatteryName = std::move(name);
    b.LoadCurrentLow = 500;
    b.LoadCurrentHigh = 3000;
    b.ChargeTempLow = ctl;
    b.ChargeTempHigh = cth;
    b.ChangeBatteryAge = age;
    b.ChargeCountDown = std::move(ccd);
    b.RemainCurrentLow = std::move(rcl);
    b.RemainCurrentHigh = std::move(rch);
    return b;
  }
  // Puts the entries in the catalogue and the battery list (no selection).
  void UseCatalogue(std::vector<BatteryType> entries, std::string dit = "0",
                    std::string ltl = "0") {
    catalogue.NrOfEntries = static_cast<std::int32_t>(entries.size());
    catalogue.BatteryTable = std::move(entries);
    catalogue.DigitalInputKey = std::move(dit);
    catalogue.LifeTimeLed = std::move(ltl);
    FillAccuTypeList(catalogue, main.cmbAccuType, [](int id) { return S(id); });
  }

  // The window as a user edited it.
  void EditTimes(int twlOn, const char* twlMin, const char* twlSec, int sdtOn, const char* sdtMin,
                 const char* sdtSec, int potOn, const char* potMin, const char* potSec) {
    main.chkTWL.SetValue(twlOn);
    main.txtTWLMin.SetText(twlMin);
    main.txtTWLSec.SetText(twlSec);
    main.chkSDT.SetValue(sdtOn);
    main.txtSDTMin.SetText(sdtMin);
    main.txtSDTSec.SetText(sdtSec);
    main.chkPOT.SetValue(potOn);
    main.txtPOTMin.SetText(potMin);
    main.txtPOTSec.SetText(potSec);
  }

  // Texts of the boxes shown so far.
  std::vector<std::string> Boxes() const {
    std::vector<std::string> out;
    for (const auto& b : dialogs.boxes) out.push_back(b.text);
    return out;
  }

  RecordingRegistry registry;
};

}  // namespace mg::test
