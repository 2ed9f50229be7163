// Writing the configuration to the simulated UPS: the commands each
// firmware generation gets, in order; what a read-back then shows; and the
// write that stops at the first unanswered command.
#include <gtest/gtest.h>

#include "configuration/read_write_fixture.h"

namespace mg::test {
namespace {

class WriteTest : public ReadWriteTest {
 protected:
  // A window and a selected battery type whose values differ from what a
  // fresh UPS holds.
  void EditEverything() {
    // The last two arguments reach the UPS in another form: "off" goes out as #DIT=OFF and the "0"
    // as #LTL=ON_.
    UseCatalogue({Battery("lead", -5, 40, 36, "12", "OFF", "200")}, "off", "0");
    // Filling the list selects nothing, and without a selection the write stops before the battery
    // commands. A failed assertion here leaves this helper, not the test that called it.
    ASSERT_TRUE(main.cmbAccuType.SetListIndex(0));
    // TWL is 1 min 15 s, sent as 75, and POT is 2 min, sent as 120. SDT is unchecked, so its 5
    // minutes are ignored and OFF is sent.
    EditTimes(1, "1", "15", 0, "5", "0", 1, "2", "0");
    main.txtLCS.SetText("2880");
    main.optPowerFailLevel[1].SetValue(true);
  }
};

struct OrderCase {
  const char* firmware;
  std::vector<std::string> commands;
};

class WriteOrder : public WriteTest, public ::testing::WithParamInterface<OrderCase> {};

TEST_P(WriteOrder, SendsWhatTheFirmwareKnowsInOrderAndReadsBackUnchanged) {
  EditEverything();
  // Connecting empties the simulator's log, so the command list checked below holds the write and
  // not the identification.
  ConnectTo(GetParam().firmware);

  WriteUpsConfiguration(ctx);
  EXPECT_EQ(SimCommands(), GetParam().commands);
  EXPECT_TRUE(dialogs.boxes.empty());
  EXPECT_EQ(Panel(kPanelStatusText), "[1107]");
  EXPECT_EQ(main.MousePointer(), kPointerDefault);
  EXPECT_EQ(params.TWL, 75);
  // A switched-off time is held as its marker, not as the 300 seconds still standing in the text
  // boxes.
  EXPECT_EQ(params.SDT, kSdtOff);
  EXPECT_EQ(params.LCS, "2880");

  // The verifying read finds every value as it was sent.
  EXPECT_TRUE(ReadUpsConfiguration(ctx, true));
  EXPECT_TRUE(dialogs.boxes.empty());
  EXPECT_EQ(main.txtLCS.Text(), "2880");
  EXPECT_EQ(main.chkSDT.Value(), 0);
}

const std::vector<std::string> kFirst = {"#TWL=075", "#SDT=OFF", "#POT=120"};
std::vector<std::string> Join(std::vector<std::vector<std::string>> parts) {
  std::vector<std::string> all;
  for (auto& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}
// Numbers are padded with zeros to a fixed width, and a minus sign takes one of the places: -5
// becomes -005 where 40 becomes 0040.
const std::vector<std::string> kGate0200Commands = {"#PFL=215", "#CTL=-005", "#CTH=0040",
                                                    "#AGE=036"};
const std::vector<std::string> kGate0207Commands = {"#DIT=OFF", "#LTL=ON_", "#CCD=0012",
                                                    "#RCL=OFF", "#RCH=200"};

INSTANTIATE_TEST_SUITE_P(
    Firmware, WriteOrder,
    ::testing::Values(
        OrderCase{"01.50", Join({kFirst, {"#LCS=2.88"}})},
        OrderCase{"02.00", Join({kFirst, kGate0200Commands, {"#LCS=2.88"}})},
        OrderCase{"02.07", Join({kFirst, kGate0200Commands, kGate0207Commands, {"#LCS=2.88"}})}),
    [](const auto& info) {
      // Test names must be unique and cannot contain the dot of a firmware version, so the command
      // count (4, 8 or 13) serves as the name. Another firmware with an equal count would clash.
      return std::to_string(info.param.commands.size()) + "Commands";
    });

TEST_F(WriteTest, StopsAtTheFirstUnansweredCommand) {
  EditEverything();
  ConnectTo("02.07");
  // The UPS answers TWL and SDT, then goes quiet.
  ups->Device().Config().silentAfter = ups->Device().CommandsReceived() + 2;

  WriteUpsConfiguration(ctx);
  EXPECT_EQ(SimCommands(), std::vector<std::string>({"#TWL=075", "#SDT=OFF", "#POT=120"}));
  // Must hold before the next line looks at the last box.
  ASSERT_EQ(Boxes(), std::vector<std::string>({"[1003]"}));
  EXPECT_EQ(dialogs.Last().flags, kMbOk | kMbIconInformation);
  EXPECT_EQ(Panel(kPanelStatusText), "[1107]");
  EXPECT_EQ(main.MousePointer(), kPointerDefault);
  EXPECT_EQ(params.POT, 120) << "held as sent, answered or not";
  EXPECT_EQ(params.LCS, "") << "never sent";
  // No stray input remains that a later command could take for its answer.
  EXPECT_EQ(link.InputCount(), 0);
}

// PFL still goes out because it comes from the option buttons; CTL is the first command that needs
// the battery type. The UPS answers throughout, yet the user gets the same box as for a silent
// one.
TEST_F(WriteTest, WithoutABatteryTypeStopsAtTheFirstBatteryCommand) {
  EditEverything();
  ASSERT_TRUE(main.cmbAccuType.SetListIndex(-1));
  ConnectTo("02.00");

  WriteUpsConfiguration(ctx);
  EXPECT_EQ(SimCommands(), Join({kFirst, {"#PFL=215"}}));
  EXPECT_EQ(Boxes(), std::vector<std::string>({"[1003]"}));
  EXPECT_EQ(params.LCS, "");
}

TEST_F(WriteTest, ClosedPortSendsNothing) {
  EditEverything();
  // The simulator is started but ConnectUps is not called, so the port stays closed.
  StartSim();

  WriteUpsConfiguration(ctx);
  EXPECT_TRUE(SimCommands().empty());
  EXPECT_EQ(Boxes(), std::vector<std::string>({"[1003]"}));
  EXPECT_EQ(Panel(kPanelStatusText), "[1107]");
  // Unlike the unanswered POT above, a value whose command could not be sent is not held.
  EXPECT_EQ(params.TWL, 0);
}

}  // namespace
}  // namespace mg::test
