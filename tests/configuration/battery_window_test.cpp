// The catalogue on the main window: the shipped sample read from the program
// directory, the list, and the click handler wired to the combo box.

#include "configuration/battery_window.h"

#include <gtest/gtest.h>

#include "configuration/battery_catalogue.h"
#include "platform/fake/fake_dialogs.h"
#include "platform/fake/fake_system.h"
#include "platform/linux/ini_profile.h"
#include "platform/strings.h"
#include "shell/app_context.h"
#include "shell/frm_main.h"
#include "support/language.h"

namespace mg {
namespace {

// Every id reads as "<id>".
class IdStrings : public LanguageStrings {
 public:
  // Hands out the same non-zero handle for any directory, and the other two methods ignore it, so
  // no language file is needed.
  LanguageModule Load(std::string_view) override { return 1; }
  std::string Text(LanguageModule, std::uint32_t id) override {
    return "<" + std::to_string(id) + ">";
  }
  void Free(LanguageModule) override {}
};

// Wires a real main window and INI reader to fake system services through an AppContext that holds
// plain pointers to the members below.
class BatteryWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ctx.texts.source = &strings;
    ctx.texts.programDirectory = MG_SOURCE_DATA_DIR;
    UseTexts(ctx.texts);
    system.programDirectory = MG_SOURCE_DATA_DIR;
    ctx.profile = &profile;
    ctx.system = &system;
    ctx.dialogs = &dialogs;
    SetMainWindow(ctx, &window);
    ctx.catalogue = &catalogue;
  }
  // The texts refer to the strings member, so they are released while it still exists.
  void TearDown() override { ReleaseTexts(ctx.texts); }

  IdStrings strings;
  IniProfile profile;
  FakeSystemInfo system;
  FakeDialogs dialogs;
  frmMain window;
  BatteryCatalogue catalogue;
  // Declared last and so destroyed first, before the objects it points to.
  AppContext ctx;
};

// The order counts: the list needs the catalogue that was read, and the handler has to be attached
// before an item is selected.
TEST_F(BatteryWindowTest, SampleCatalogueFillsTheListAndTheClickChecksTheCurrent) {
  ReadUpsConfigFile(ctx);
  FillAccuTypeList(ctx);
  AttachAccuTypeClick(ctx);
  ASSERT_GT(catalogue.NrOfEntries, 1);
  EXPECT_EQ(window.cmbAccuType.ListCount(), catalogue.NrOfEntries);
  EXPECT_EQ(window.cmbAccuType.ListItem(0), "<272>");

  // Pick the type with the highest lower limit and a current below it.
  int pick = 0;
  for (int i = 0; i < catalogue.NrOfEntries; ++i) {
    // The strict comparison keeps the first of several types with the same lower limit.
    if (catalogue.BatteryTable[i].LoadCurrentLow > catalogue.BatteryTable[pick].LoadCurrentLow) {
      pick = i;
    }
  }
  ASSERT_GT(catalogue.BatteryTable[pick].LoadCurrentLow, 800);
  window.txtLCS.SetText("100");
  // Selecting an item in code raises the click as well, so the handler runs here without a direct
  // call.
  ASSERT_TRUE(window.cmbAccuType.SetListIndex(pick));

  ASSERT_EQ(dialogs.boxes.size(), 1u);
  const std::string least = std::to_string(catalogue.BatteryTable[pick].LoadCurrentLow);
  EXPECT_EQ(dialogs.boxes[0].text, "<1024>\r\r<3300> " + least + " <3301>");
  EXPECT_EQ(dialogs.boxes[0].caption, kAppTitle);
  EXPECT_EQ(window.txtLCS.Text(), least);
  // The focus request of the handler ends at the real window, which makes the load current box its
  // active control.
  EXPECT_EQ(window.ActiveControl(), &window.txtLCS);

  // The inputs the command builder sees follow the selection.
  ParameterInputs in = ParameterInputsFrom(ctx);
  EXPECT_EQ(in.batteryIndex, pick);
  EXPECT_EQ(in.lcs, least);
  EXPECT_EQ(in.catalogue, &catalogue);
  EXPECT_EQ(TakeParameterSnapshot(ctx, true).BatteryTypeIndex, pick);
}

// A context without services must be accepted by the four calls and report no selection, -1. With
// services but no catalogue file, the list falls back to the single empty entry.
TEST_F(BatteryWindowTest, MissingServicesDoNothing) {
  AppContext empty;
  ReadUpsConfigFile(empty);
  FillAccuTypeList(empty);
  cmbAccuType_Click(empty);
  AttachAccuTypeClick(empty);
  EXPECT_EQ(ParameterInputsFrom(empty).batteryIndex, -1);

  system.programDirectory = "/nonexistent/mainsguard";
  ReadUpsConfigFile(ctx);
  FillAccuTypeList(ctx);
  EXPECT_EQ(window.cmbAccuType.List(), (std::vector<std::string>{""}));
}

}  // namespace
}  // namespace mg
