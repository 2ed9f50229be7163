#include "configuration/battery_catalogue.h"

#include <algorithm>
#include <string>

#include "platform/controls.h"
#include "platform/dialogs.h"
#include "platform/profile.h"
#include "support/text_number.h"

namespace mg {

namespace {

// Every catalogue key is read as text of at most this many characters.
constexpr std::size_t kMaxKeyChars = 254;

class CatalogueReader {
 public:
  CatalogueReader(Profile& profile, std::string path) : profile_(profile), path_(std::move(path)) {}

  std::string Text(const std::string& key, std::string_view def) {
    return profile_.GetString(path_, kBatterySection, key, def, kMaxKeyChars);
  }
  // Whole-number keys go through the numeric-prefix rule: a text that is not
  // a number yields 0, which is also every such key's default.
  std::int32_t Number(const std::string& key) { return TextToInt(Text(key, "0")); }

  BatteryType Entry(int i) {
    const std::string n = std::to_string(i);
    BatteryType e;
    e.BatteryName = Text("BatteryName" + n, "");
    e.LoadCurrentLow = Number("LoadCurrentLow" + n);
    e.LoadCurrentHigh = Number("LoadCurrentHigh" + n);
    e.ChargeTempLow = Number("ChargeTempLow" + n);
    e.ChargeTempHigh = Number("ChargeTempHigh" + n);
    e.ChangeBatteryAge = Number("ChangeBatteryAge" + n);
    e.ChargeCountDown = Text("ChargeCountDown" + n, "0");
    e.RemainCurrentLow = Text("RemainCurrentLow" + n, "0");
    e.RemainCurrentHigh = Text("RemainCurrentHigh" + n, "0");
    return e;
  }

 private:
  Profile& profile_;
  std::string path_;
};

std::string CataloguePath(std::string_view programDir) {
  std::string path(programDir);
  if (!path.empty() && path.back() != '/') path += '/';
  path += kUpsConfigFileName;
  return path;
}

}  // namespace

void ReadUpsConfigFile(Profile& profile, std::string_view programDir,
                       BatteryCatalogue& catalogue) {
  CatalogueReader reader(profile, CataloguePath(programDir));

  catalogue.BatteryTable.assign(1, BatteryType{});
  // A negative count is an empty catalogue; a huge one is cut so that a
  // damaged file cannot make the read allocate or loop without bound.
  catalogue.NrOfEntries = std::clamp(reader.Number("NrOfEntries"), 0, kMaxBatteryEntries);
  catalogue.DigitalInputKey = reader.Text("DigitalInputKey", "0");
  catalogue.LifeTimeLed = reader.Text("LifeTimeLed", "0");

  if (catalogue.NrOfEntries > 0) {
    catalogue.BatteryTable.reserve(static_cast<std::size_t>(catalogue.NrOfEntries));
  }
  for (int i = 0; i < catalogue.NrOfEntries; ++i) {
    BatteryType e = reader.Entry(i);
    if (i == 0) {
      catalogue.BatteryTable[0] = std::move(e);
    } else {
      catalogue.BatteryTable.push_back(std::move(e));
    }
  }
}

const BatteryType* SelectedBatteryType(const BatteryCatalogue& catalogue, int listIndex) {
  if (listIndex < 0 || static_cast<std::size_t>(listIndex) >= catalogue.BatteryTable.size()) {
    return nullptr;
  }
  return &catalogue.BatteryTable[static_cast<std::size_t>(listIndex)];
}

void FillAccuTypeList(BatteryCatalogue& catalogue, ComboBox& cmbAccuType,
                      const StringLookup& loadString) {
  cmbAccuType.Clear();
  for (BatteryType& e : catalogue.BatteryTable) {
    if (e.BatteryName == kOtherTypeName && loadString) {
      e.BatteryName = loadString(kOtherTypeStringId);
    }
    cmbAccuType.AddItem(e.BatteryName);
  }
}

bool cmbAccuType_Click(const BatteryCatalogue& catalogue, const ComboBox& cmbAccuType,
                       TextBox& txtLCS, Dialogs& dialogs, const StringLookup& loadString,
                       std::string_view title, const std::function<void()>& focusLcs) {
  // Only the entries the catalogue announced are battery types: without a
  // catalogue the list's one empty entry has no range to hold the current to.
  const BatteryType* e = SelectedBatteryType(catalogue, cmbAccuType.ListIndex());
  if (e == nullptr || cmbAccuType.ListIndex() >= catalogue.NrOfEntries) return false;

  // The number as the box shows it, fraction included: 2000.4 is outside a
  // range that ends at 2000.
  const double lcs = TextToNumber(txtLCS.Text());
  if (lcs <= e->LoadCurrentHigh && lcs >= e->LoadCurrentLow) return false;

  // The nearest value the type takes, so that the box never holds a current
  // the next check would have to correct again.
  const std::int32_t corrected = lcs > e->LoadCurrentHigh ? e->LoadCurrentHigh : e->LoadCurrentLow;
  const std::string value = std::to_string(corrected);
  std::string text = loadString ? loadString(1024) : std::string();
  text += "\r\r";
  if (loadString) text += loadString(kLcsSetToStringId) + " " + value + " " + loadString(kLcsSetToEndStringId);
  dialogs.MessageBox(text, title, kMbOk | kMbIconInformation);
  txtLCS.SetText(value);
  if (focusLcs) focusLcs();
  return true;
}

}  // namespace mg
