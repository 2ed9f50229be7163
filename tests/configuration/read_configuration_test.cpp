// Reading the configuration from the simulated UPS: what each firmware
// generation fills in, the store values in their order, the battery type
// that fits, and every way a read can fail.
#include <gtest/gtest.h>

#include "configuration/read_write_fixture.h"
#include "shell/main_window_activate.h"

namespace mg::test {
namespace {

// Values a fresh UPS would not hold, in the UPS's units.
std::map<std::string, int> Distinct() {
  // TWL 75 shows as 1:15 and POT 959 as 15:59. SDT 10000 and RCL 1000 mean off, and LCS 1015
  // stands for 2880 mA.
  return {{"TWL", 75},   {"SDT", 10000}, {"POT", 959},  {"LCS", 1015}, {"PFL", 215},
          {"CTL", -5},   {"CTH", 45},    {"TMP", 31},   {"AGE", 36},   {"DIT", 0},
          {"LTL", 1},    {"CCD", 12},    {"RCL", 1000}, {"RCH", 200},  {"RBS", 1}};
}

// What one firmware version is asked and what the read then writes. Both lists are compared in
// order, so a changed sequence fails as well as a missing item.
struct GenerationCase {
  const char* firmware;
  std::vector<std::string> commands;
  std::vector<std::string> mirrors;
  // True from firmware 02.00 on; the power fail level and the firmware update frame depend on it.
  bool gate0200;
};

class ReadGeneration : public ReadWriteTest, public ::testing::WithParamInterface<GenerationCase> {};

// Follows one read from the commands on the line to the window, the stored values and the
// snapshot. The expected window contents are the same for the three versions, apart from what the
// gate controls.
TEST_P(ReadGeneration, FillsTheWindowTheMirrorsAndTheSnapshot) {
  const GenerationCase& c = GetParam();
  sim::UpsConfig config;
  config.values = Distinct();
  ConnectTo(c.firmware, config);
  // SDT will read as off: its boxes keep what they showed.
  EditTimes(0, "0", "0", 1, "7", "8", 0, "0", "0");

  EXPECT_TRUE(ReadUpsConfiguration(ctx, false));

  EXPECT_EQ(SimCommands(), c.commands);
  EXPECT_EQ(registry.written, c.mirrors);
  EXPECT_TRUE(dialogs.boxes.empty());
  EXPECT_TRUE(ctx.configuration.configReadDone);
  EXPECT_EQ(Panel(kPanelStatusText), "[1107]");
  EXPECT_EQ(main.MousePointer(), kPointerDefault);

  EXPECT_EQ(main.chkTWL.Value(), 1);
  EXPECT_EQ(main.txtTWLMin.Text() + ":" + main.txtTWLSec.Text(), "1:15");
  // The off marker clears the tick and writes no time, so the 7:8 entered before the read stays.
  EXPECT_EQ(main.chkSDT.Value(), 0);
  EXPECT_EQ(main.txtSDTMin.Text() + ":" + main.txtSDTSec.Text(), "7:8");
  EXPECT_EQ(main.chkPOT.Value(), 1);
  EXPECT_EQ(main.txtPOTMin.Text() + ":" + main.txtPOTSec.Text(), "15:59");
  EXPECT_EQ(main.txtLCS.Text(), "2880");
  // The second option button stands for the level 215 that the UPS reports.
  EXPECT_EQ(main.optPowerFailLevel[1].Value(), c.gate0200);
  EXPECT_EQ(main.fraPowerFailLevel.Visible(), c.gate0200);
  EXPECT_EQ(main.fraFirmWareUpdate.Visible(), c.gate0200);

  EXPECT_EQ(Mirror("upsFirmware"), std::string("USV ") + c.firmware);
  if (c.gate0200) {
    // Stored as plain decimal text, without the zero padding used when a value is sent.
    EXPECT_EQ(Mirror("upsBatteryCTL"), "-5");
    EXPECT_EQ(Mirror("upsBatteryTemp"), "31");
  }

  // The snapshot is taken from the window after it was filled. It therefore holds 7 and 8 for SDT
  // although SDT is off, and the load current in mA.
  const ParameterSnapshot& s = ctx.configuration.parameterSnapshot;
  EXPECT_EQ(std::vector<int>({s.TwlOn, s.TwlMinutes, s.TwlSeconds, s.SdtOn, s.SdtMinutes,
                              s.SdtSeconds, s.PotOn, s.PotMinutes, s.PotSeconds, s.LCS}),
            std::vector<int>({1, 1, 15, 0, 7, 8, 1, 15, 59, 2880}));
  EXPECT_EQ(s.PFL, c.gate0200 ? 215 : 0);
}

// Written after "#READ", in this order. Firmware 02.00 stops here, and so does a newer one whose
// second block fails.
const std::vector<std::string> kFirstMirrors = {"upsFirmware", "upsBatteryCTL", "upsBatteryCTH",
                                                "upsBatteryTemp", "upsBatteryChangeAge"};
// Adds the names that follow once "#RHDM" was read, again in the order of writing.
std::vector<std::string> AllMirrors() {
  std::vector<std::string> m = kFirstMirrors;
  for (const char* n : {"upsDigitalInputKey", "upsLifeTimeLed", "upsChargeCountDown",
                        "upsRemainCurrentLow", "upsRemainCurrentHigh", "upsResetBatteryStatus"})
    m.emplace_back(n);
  return m;
}

INSTANTIATE_TEST_SUITE_P(
    Firmware, ReadGeneration,
    ::testing::Values(GenerationCase{"01.50", {"@#", "@swrd", "#"}, {"upsFirmware"}, false},
                      GenerationCase{"02.00", {"@#", "@swrd", "#READ"}, kFirstMirrors, true},
                      GenerationCase{"02.07", {"@#", "@swrd", "#READ", "#RHDM"}, AllMirrors(),
                                     true}),
    [](const auto& info) { return std::string("fw") + info.param.firmware[1] + info.param.firmware[3] +
                                  info.param.firmware[4]; });

// ---- battery matching ----

TEST(MatchBatteryTypeRules, EachRuleAddsItsLimitsAndTheLastFitIsRemembered) {
  // The values of the UPS that the entries below are compared with; the load current of 1500 is
  // passed separately.
  UpsReadValues v;
  v.CTL = -5;
  v.CTH = 45;
  v.AGE = 36;
  v.CCD = 12;
  v.RCL = kRclOff;
  v.RCH = 200;
  // Varies only the load range, CTL and CCD. The other fields agree with the UPS values, so an
  // entry can fail for no other reason.
  auto entry = [](int lo, int hi, int ctl, const char* ccd) {
    BatteryType b;
    b.LoadCurrentLow = lo;
    b.LoadCurrentHigh = hi;
    b.ChargeTempLow = ctl;
    b.ChargeTempHigh = 45;
    b.ChangeBatteryAge = 36;
    b.ChargeCountDown = ccd;
    b.RemainCurrentLow = "OFF";  // not a number: the off marker
    b.RemainCurrentHigh = "200";
    return b;
  };
  BatteryCatalogue cat;
  cat.BatteryTable = {entry(500, 1000, -5, "12"),    // load current out of range
                      entry(1000, 2000, -5, "12"),   // fits every rule
                      entry(1500, 1500, 0, "12"),    // range edge only: rule C
                      entry(1000, 2000, -5, "OFF")};  // CCD differs: rules B and C
  // The table was assigned by hand, so the count has to be set as well: the matching walks up to
  // NrOfEntries.
  cat.NrOfEntries = 4;

  struct Case {
    BatteryMatchRule rule;
    int count, index;
  };
  // Rule C drops entry 0, whose range ends at 1000, and leaves 1, 2 and 3: count 3, last index 3.
  // Rule B also compares CTL and drops entry 2: count 2, index 3. Rule A also compares CCD and
  // drops entry 3: count 1, index 1.
  for (const Case& c : {Case{BatteryMatchRule::C, 3, 3}, Case{BatteryMatchRule::B, 2, 3},
                        Case{BatteryMatchRule::A, 1, 1}}) {
    const BatteryMatch m = MatchBatteryType(cat, c.rule, v, 1500);
    EXPECT_EQ(m.count, c.count) << static_cast<int>(c.rule);
    EXPECT_EQ(m.index, c.index) << static_cast<int>(c.rule);
  }
  cat.NrOfEntries = 2;  // entries past NrOfEntries are not walked
  EXPECT_EQ(MatchBatteryType(cat, BatteryMatchRule::C, v, 1500).index, 1);
}

TEST_F(ReadWriteTest, TheOneFittingBatteryTypeIsSelectedTwoThatFitSelectNone) {
  // The simulator's defaults: CTL 0, CTH 45, AGE 48, CCD/RCL/RCH off, LCS 800 mA.
  const BatteryType fits = Battery("fits", 0, 45, 48, "OFF", "OFF", "OFF");
  const BatteryType other = Battery("other", 0, 45, 48, "12", "OFF", "OFF");
  // "other" differs from the UPS in CCD alone, so index 1 is the only fit.
  UseCatalogue({other, fits, other});
  ConnectTo("02.07");
  ASSERT_TRUE(ReadUpsConfiguration(ctx, false));
  EXPECT_EQ(main.cmbAccuType.ListIndex(), 1);
  EXPECT_EQ(ctx.configuration.parameterSnapshot.BatteryTypeIndex, 1);

  // Now 0 and 2 fit. The selection is put on 1, which fits neither way, so taking the first or the
  // last fit would show.
  UseCatalogue({fits, other, fits});
  ASSERT_TRUE(main.cmbAccuType.SetListIndex(1));
  ASSERT_TRUE(ReadUpsConfiguration(ctx, false));
  EXPECT_EQ(main.cmbAccuType.ListIndex(), 1) << "two fits leave the selection as it was";
  EXPECT_TRUE(dialogs.boxes.empty());
}

// ---- nothing to read ----

TEST_F(ReadWriteTest, ClosedPortOrSilentUpsReadsNothingAndSucceeds) {
  // Known contents for the boxes, so that any write by the two reads below would be seen.
  EditTimes(1, "3", "4", 1, "5", "6", 1, "7", "8");
  main.txtLCS.SetText("");
  EXPECT_TRUE(ReadUpsConfiguration(ctx, false));  // port never opened
  EXPECT_TRUE(ctx.configuration.configReadDone);

  // Clears the flag left by the first read, so that the second has to set it again.
  ctx.configuration = {};
  ConnectTo("02.07");
  // Silence on the first probe counts as no UPS present: the read ends after one command and still
  // reports success. Silence on a later command is a failure.
  ups->Device().Config().replyFaults = {{sim::ReplyFault::Kind::Silent, "@#"}};
  EXPECT_TRUE(ReadUpsConfiguration(ctx, true));
  EXPECT_TRUE(ctx.configuration.configReadDone);
  EXPECT_EQ(SimCommands(), std::vector<std::string>({"@#"}));

  EXPECT_TRUE(dialogs.boxes.empty());
  EXPECT_TRUE(registry.written.empty());
  // The texts 3, 4 and the empty load current box, joined.
  EXPECT_EQ(main.txtTWLMin.Text() + main.txtTWLSec.Text() + main.txtLCS.Text(), "34");
}

// A UPS in its boot loader is asked "@vubp#" after the probe, and neither identity nor values.
// Nothing is stored, and the read counts as a success.
TEST_F(ReadWriteTest, BootLoaderIsOnlyIdentified) {
  sim::UpsConfig config;
  config.bootLoader = true;
  config.firmware = "02.07";
  StartSim(config);
  ASSERT_TRUE(ConnectUps(ctx, false));
  // Drops the commands of the connection, so the list below holds only those of the read.
  ups->Device().Log().Clear();

  EXPECT_TRUE(ReadUpsConfiguration(ctx, false));
  EXPECT_EQ(SimCommands(), std::vector<std::string>({"@#", "@vubp#"}));
  EXPECT_TRUE(registry.written.empty());
  EXPECT_TRUE(ctx.configuration.configReadDone);
}

// ---- failed reads ----

TEST_F(ReadWriteTest, UnansweredIdentityDisconnectsWithItsMessage) {
  ConnectTo("02.07");
  // Set after connecting, so the connection itself succeeds. The probe is answered and only the
  // identity is missing, which makes this a failure and not an absent UPS.
  ups->Device().Config().replyFaults = {{sim::ReplyFault::Kind::Silent, "@swrd"}};
  main.txtLCS.SetText("1234");

  EXPECT_FALSE(ReadUpsConfiguration(ctx, false));
  ASSERT_EQ(Boxes(), std::vector<std::string>({"[1002][1009]"}));
  // An information icon here; a failed value block uses the error icon.
  EXPECT_EQ(dialogs.Last().flags, kMbOk | kMbIconInformation);
  EXPECT_FALSE(link.IsOpen());
  EXPECT_TRUE(registry.written.empty());
  EXPECT_EQ(main.txtLCS.Text(), "1234");
  // The flag says that a read was tried and is over, not that it succeeded.
  EXPECT_TRUE(ctx.configuration.configReadDone);
  EXPECT_EQ(main.MousePointer(), kPointerDefault);
}

// A first block that does not come, or comes as noise, or with a field that
// holds no number, changes nothing in the window or the store beyond the
// firmware: an Apply must not send zeros read from line noise.
struct FirstBlockFault {
  // Used for the test name, so letters and digits only. The second block's tests reuse this type.
  const char* name;
  sim::ReplyFault fault;
};

class FirstBlockFails : public ReadWriteTest,
                        public ::testing::WithParamInterface<FirstBlockFault> {};

// The values on the UPS differ from those in the window, so a partly applied block would be
// noticed.
TEST_P(FirstBlockFails, ShowsMessage1002DisconnectsAndKeepsTheWindow) {
  sim::UpsConfig config;
  config.values = Distinct();
  ConnectTo("02.07", config);
  ups->Device().Config().replyFaults = {GetParam().fault};
  EditTimes(1, "3", "4", 1, "5", "6", 1, "7", "8");
  main.txtLCS.SetText("1234");
  // A marker that a snapshot taken from the window would replace with 3.
  ctx.configuration.parameterSnapshot.TwlMinutes = 99;

  EXPECT_FALSE(ReadUpsConfiguration(ctx, false));
  ASSERT_EQ(Boxes(), std::vector<std::string>({"[1002]"}));
  EXPECT_EQ(dialogs.Last().flags, kMbOk | kMbIconError);
  EXPECT_FALSE(link.IsOpen());
  // The firmware is known from the identity reply and is stored before the block is asked for.
  EXPECT_EQ(registry.written, std::vector<std::string>({"upsFirmware"}));
  // The texts 3, 4 and 1234, joined, just as they were entered.
  EXPECT_EQ(main.txtTWLMin.Text() + main.txtTWLSec.Text() + main.txtLCS.Text(), "341234");
  EXPECT_FALSE(main.optPowerFailLevel[1].Value());
  EXPECT_EQ(ctx.configuration.parameterSnapshot.TwlMinutes, 99) << "no snapshot of an unread window";
  // This frame depends on the firmware version alone, so it appears although the block failed.
  EXPECT_TRUE(main.fraPowerFailLevel.Visible());
  EXPECT_TRUE(ctx.configuration.configReadDone);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, FirstBlockFails,
    ::testing::Values(FirstBlockFault{"Unanswered", {sim::ReplyFault::Kind::Silent, "#READ"}},
                      FirstBlockFault{"Short", {sim::ReplyFault::Kind::Short, "#READ", 10}},
                      FirstBlockFault{"Garbled", {sim::ReplyFault::Kind::Garble, "#READ"}}),
    [](const auto& info) { return std::string(info.param.name); });

class SecondBlockFails : public ReadWriteTest,
                         public ::testing::WithParamInterface<FirstBlockFault> {};

// The read reports failure and closes the link, yet what came with the first block stays in the
// window and in the store, and the later steps still run.
TEST_P(SecondBlockFails, KeepsTheFirstBlockAndStillMatchesAndSnapshots) {
  sim::UpsConfig config;
  config.values = Distinct();
  // With the second block unread its values count as 0, which this entry
  // has; the matching still runs on them.
  UseCatalogue({Battery("zeros", -5, 45, 36, "0", "0", "0")});
  ConnectTo("02.07", config);
  ups->Device().Config().replyFaults = {GetParam().fault};

  EXPECT_FALSE(ReadUpsConfiguration(ctx, false));
  ASSERT_EQ(Boxes(), std::vector<std::string>({"[1002]"}));
  EXPECT_EQ(dialogs.Last().flags, kMbOk | kMbIconError);
  EXPECT_FALSE(link.IsOpen());
  EXPECT_EQ(registry.written, kFirstMirrors);
  EXPECT_EQ(main.txtTWLMin.Text() + ":" + main.txtTWLSec.Text(), "1:15");
  // CTL -5, CTH 45 and AGE 36 come from the first block, the three zeros from the unread second
  // one; together they fit the only entry.
  EXPECT_EQ(main.cmbAccuType.ListIndex(), 0);
  EXPECT_EQ(ctx.configuration.parameterSnapshot.TwlSeconds, 15);
  EXPECT_EQ(ctx.configuration.parameterSnapshot.BatteryTypeIndex, 0);
}

// The faults apply to "#RHDM" alone, so "#READ" is answered as usual.
INSTANTIATE_TEST_SUITE_P(
    Faults, SecondBlockFails,
    ::testing::Values(FirstBlockFault{"Unanswered", {sim::ReplyFault::Kind::Silent, "#RHDM"}},
                      FirstBlockFault{"Garbled", {sim::ReplyFault::Kind::Garble, "#RHDM"}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- reply layouts the simulator does not produce ----

class ScriptedReadTest : public ReadWriteTest {
 protected:
  // A UPS of firmware 02.00 whose "#READ" reply is `readReply` (116 bytes).
  void Script(std::string readReply) {
    // Replies are fixed per command here, so a test can damage the block by hand. Even the error
    // text counts as an answer to the probe, and the read goes on to the identity.
    ScriptedDevice& d = StartScripted();
    d.answers["@#"] = {{2, "\r\n?err02\r\n"}};
    d.answers["@swrd"] = {{2, sim::BuildIdentity("USV", "1000VA", "02.00", "12.03.24")}};
    d.answers["#READ"] = {{2, std::move(readReply)}};
    ASSERT_TRUE(link.Open("COM1").ok());
    // The link is opened directly and not through ConnectUps, so the firmware box is filled by
    // hand.
    main.txtFirmware_Version.SetText("USV 02.00");
  }
  // Builds a well-formed reply, which the tests then change with pieces of equal length so that
  // the other fields keep their columns.
  static std::string Reply(std::map<std::string, int> values) {
    return sim::BuildKeywordReply(sim::ReadLayout(), values);
  }
};

TEST_F(ScriptedReadTest, AFieldWithoutANumberFailsTheRead) {
  std::string reply = Reply(Distinct());
  const std::size_t at = reply.find("SDT = ");
  ASSERT_NE(at, std::string::npos);
  // "SDT = " is six characters long, so the number starts at at + 6 and takes five characters.
  reply.replace(at + 6, 5, "x?*#!");
  Script(reply);
  EditTimes(1, "3", "4", 1, "5", "6", 1, "7", "8");

  EXPECT_FALSE(ReadUpsConfiguration(ctx, false));
  EXPECT_EQ(Boxes(), std::vector<std::string>({"[1002]"}));
  // TWL keeps its 3 although its own field is intact: one unreadable field rejects the whole
  // block.
  EXPECT_EQ(main.txtTWLMin.Text() + main.txtSDTMin.Text(), "35");
  EXPECT_EQ(registry.written, std::vector<std::string>({"upsFirmware"}));
}

// A code that is not found makes the reader take a fixed place near the start of the reply. TWL
// stands there as 00075, and the five characters begin one column before that number, so its last
// digit is lost and 7 is read in place of 75.
TEST_F(ScriptedReadTest, AMissingCodeReadsColumnSixWithoutError) {
  std::string reply = Reply(Distinct());
  const std::size_t at = reply.find("POT");
  ASSERT_NE(at, std::string::npos);
  reply.replace(at, 3, "XXX");
  // Letter case of the codes does not matter.
  reply.replace(reply.find("SDT"), 3, "sdt");
  Script(reply);

  EXPECT_TRUE(ReadUpsConfiguration(ctx, false));
  EXPECT_TRUE(dialogs.boxes.empty());
  // POT is read from characters 6 to 10 of the reply, " 0007": 7 s.
  EXPECT_EQ(main.txtPOTMin.Text() + ":" + main.txtPOTSec.Text(), "0:7");
  // The code in lower case was found, and its 10000 switches SDT off.
  EXPECT_EQ(main.chkSDT.Value(), 0);
}

// ---- the snapshot of boxes that hold no whole number ----

TEST_F(ReadWriteTest, SnapshotCountsEmptyOrNonNumericBoxesByTheirLeadingNumber) {
  sim::UpsConfig config;
  // The off markers of the three times.
  config.values = {{"TWL", 1000}, {"SDT", 10000}, {"POT", 1000}};
  ConnectTo("02.00", config);
  // Every time reads as off, so its boxes keep what they held. The range
  // rules of the fields would correct these at once; this is about the
  // snapshot's conversion of whatever a box holds, so they are off here.
  for (TextBox* box : {&main.txtTWLMin, &main.txtTWLSec, &main.txtSDTMin, &main.txtSDTSec,
                       &main.txtPOTMin, &main.txtPOTSec}) {
    // Without its change handler a box keeps the odd text entered below.
    box->OnChange = nullptr;
  }
  EditTimes(1, "", "abc", 1, "12x", " 7", 1, "99999", "-3");

  ASSERT_TRUE(ReadUpsConfiguration(ctx, false));
  const ParameterSnapshot& s = ctx.configuration.parameterSnapshot;
  // The ticks were set to 1 and are 0 now, as the times read as off. "12x" gives 12, " 7" gives 7,
  // an empty box and "abc" give 0, 99999 is held at 32767 and -3 keeps its sign.
  EXPECT_EQ(std::vector<int>({s.TwlOn, s.TwlMinutes, s.TwlSeconds, s.SdtOn, s.SdtMinutes,
                              s.SdtSeconds, s.PotOn, s.PotMinutes, s.PotSeconds}),
            std::vector<int>({0, 0, 0, 0, 12, 7, 0, 32767, -3}));
}

// ---- the main window's first activation ----

struct ActivationCase {
  const char* name;
  // Sets the stored option and, when it is 1, the monitoring flag of the settings as well.
  int upsInstall;  // tray monitoring stored as on
  std::vector<std::string> commands;
  bool controlsEnabled;
};

class FirstActivation : public ReadWriteTest,
                        public ::testing::WithParamInterface<ActivationCase> {};

// Runs the activation twice; the expected commands are those of a single one, so a repeated read
// would make the list too long.
TEST_P(FirstActivation, ReadsOnceAndSettlesEditing) {
  ConnectTo("02.07");
  // Marks the window as not yet activated, so that the first call below does its work.
  ctx.shell.mainActivated = false;
  ctx.settings.MonitorSettings.UPSinstall = static_cast<std::int16_t>(GetParam().upsInstall);
  ctx.settings.upsMonitoring = GetParam().upsInstall == 1;

  Form_Activate(ctx);
  Form_Activate(ctx);  // later activations do nothing
  EXPECT_EQ(SimCommands(), GetParam().commands);
  EXPECT_TRUE(ctx.configuration.configReadDone);
  EXPECT_EQ(main.mEditable, GetParam().controlsEnabled);
  EXPECT_EQ(main.chkTWL.Enabled(), GetParam().controlsEnabled);
  EXPECT_EQ(main.cmdDefaultValues.Enabled(), GetParam().controlsEnabled);
  EXPECT_EQ(Mirror("upsFirmware"), "USV 02.07");
}

// With monitoring off, a probe and a "#READ" come before the normal read, and editing is enabled
// afterwards. With monitoring on, only the normal read is sent and the controls stay locked.
INSTANTIATE_TEST_SUITE_P(
    Monitoring, FirstActivation,
    ::testing::Values(ActivationCase{"Off", 0,
                                     {"@#", "#READ", "@#", "@swrd", "#READ", "#RHDM"}, true},
                      ActivationCase{"On", 1, {"@#", "@swrd", "#READ", "#RHDM"}, false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace mg::test
