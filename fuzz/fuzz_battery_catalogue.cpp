// The battery catalogue "upsconfig.cfg": any file content, read through the
// INI reader into the catalogue, shown in the battery list, matched.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "configuration/battery_catalogue.h"
#include "configuration/read_configuration.h"
#include "platform/controls.h"
#include "platform/linux/ini_profile.h"

namespace {

// A private program directory for this process, made once.
const std::string& ProgramDir() {
  // The initializer runs on the first call only, so later inputs reuse the directory and replace
  // the file in it.
  static const std::string dir = [] {
    char tmpl[] = "/tmp/mg-fuzz-catalogue-XXXXXX";
    // mkdtemp writes the chosen name over the X's in place, so tmpl must be a writable array.
    if (mkdtemp(tmpl) == nullptr) std::abort();
    return std::string(tmpl);
  }();
  return dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string file = ProgramDir() + "/upsconfig.cfg";
  // Mode "wb" truncates, so no tail of a longer earlier input remains; an empty input leaves an
  // empty file.
  FILE* f = std::fopen(file.c_str(), "wb");
  if (f == nullptr) std::abort();
  if (size > 0) std::fwrite(data, 1, size, f);
  // Closing flushes the buffered bytes before the reader opens the file.
  std::fclose(f);

  mg::IniProfile profile;
  mg::BatteryCatalogue catalogue;
  mg::ReadUpsConfigFile(profile, ProgramDir(), catalogue);
  // The catalogue's own promises.
  if (catalogue.BatteryTable.empty()) std::abort();
  if (catalogue.NrOfEntries < 0 || catalogue.NrOfEntries > mg::kMaxBatteryEntries) std::abort();
  // The count is known to be non-negative here, so the cast cannot wrap.
  if (static_cast<std::size_t>(catalogue.NrOfEntries) > catalogue.BatteryTable.size()) std::abort();
  for (const mg::BatteryType& b : catalogue.BatteryTable)
    if (b.BatteryName.size() > 254 || b.ChargeCountDown.size() > 254) std::abort();

  mg::ComboBox list{"cmbAccuType"};
  mg::FillAccuTypeList(catalogue, list, [](int) { return std::string("other"); });
  // One row per table element, not per counted entry: with NrOfEntries 0 the list still has a row.
  if (list.ListCount() != static_cast<int>(catalogue.BatteryTable.size())) std::abort();

  mg::UpsReadValues v;
  v.CTL = 0;
  v.CTH = 40;
  v.AGE = 36;
  for (auto rule : {mg::BatteryMatchRule::A, mg::BatteryMatchRule::B, mg::BatteryMatchRule::C}) {
    const mg::BatteryMatch m = mg::MatchBatteryType(catalogue, rule, v, 800.0);
    if (m.count < 0 || m.count > catalogue.NrOfEntries) std::abort();
    // With NrOfEntries 0 only index -1 passes.
    if (m.index < -1 || m.index >= catalogue.NrOfEntries) std::abort();
  }
  return 0;
}
