// Reading the UPS's configuration: probe, identity and the read replies
// from the input (layout in fuzz_rig.h), with and without verification,
// against a small battery catalogue, then the battery type match.
#include <cstdint>
#include <cstdlib>

#include "configuration/battery_catalogue.h"
#include "fuzz/fuzz_rig.h"

namespace {

mg::BatteryType Battery(const char* name, int ctl, int cth, int age, const char* ccd) {
  mg::BatteryType b;
  b.BatteryName = name;
  b.LoadCurrentLow = 500;
  b.LoadCurrentHigh = 3000;
  b.ChargeTempLow = ctl;
  b.ChargeTempHigh = cth;
  b.ChangeBatteryAge = age;
  b.ChargeCountDown = ccd;
  b.RemainCurrentLow = "OFF";
  b.RemainCurrentHigh = "0";
  return b;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  for (bool verify : {false, true}) {
    mg::fuzz::ProtocolRig rig(mg::fuzz::SplitReplies(data, size));
    rig.catalogue.BatteryTable = {Battery("A", 0, 40, 36, "OFF"), Battery("B", -5, 45, 48, "12")};
    rig.catalogue.NrOfEntries = 2;
    mg::FillAccuTypeList(rig.catalogue, rig.main.cmbAccuType, nullptr);
    if (!rig.link.Open("COM1").ok()) return 0;
    (void)mg::ReadUpsConfiguration(rig.ctx, verify);
    if (!rig.ctx.configuration.configReadDone) std::abort();
    const int index = rig.main.cmbAccuType.ListIndex();
    if (index < -1 || index >= 2) std::abort();
    if (!mg::fuzz::ValidUtf8(rig.main.txtLCS.Text())) std::abort();
  }
  return 0;
}
