// The twenty commands on the line (exact bytes and the 30 ms pacing, as the
// simulated UPS received them), what each leaves in the status bar and in
// the values last sent, the reply wait's timing, and the force rule.
#include <functional>

#include "tests/protocol/protocol_fixture.h"

namespace mg::test {
namespace {

// Gives the battery type commands something to send: one catalogue entry, with the same name
// selected in the window. The tests change the window, the catalogue and the values last sent
// directly, then look at the simulator's log or the loopback link.
class Commands : public ProtocolTest {
 protected:
  void SetUp() override {
    ProtocolTest::SetUp();
    // The values bring out the different text forms: -5 goes out as "-005", 45 as "0045", 48 as
    // "048", the text "12" as "0012", and "OFF" goes through as it is.
    BatteryType& b = catalogue.BatteryTable[0];
    b.BatteryName = "Type A";
    b.ChargeTempLow = -5;
    b.ChargeTempHigh = 45;
    b.ChangeBatteryAge = 48;
    b.ChargeCountDown = "12";
    b.RemainCurrentLow = "OFF";
    b.RemainCurrentHigh = "150";
    catalogue.NrOfEntries = 1;
    catalogue.DigitalInputKey = "off";
    // "0" does not switch the LED off on the line: the command sent is "#LTL=ON_" and the value
    // held is 1.
    catalogue.LifeTimeLed = "0";
    main.cmbAccuType.AddItem("Type A");
    ASSERT_TRUE(main.cmbAccuType.SetListIndex(0));
  }
  // Minutes and seconds are passed as text, so that a case can enter what a user might type, such
  // as " 0" and "45x".
  void Time(CheckBox& on, TextBox& min, TextBox& sec, int tick, const char* m, const char* s) {
    on.SetValue(tick);
    min.SetText(m);
    sec.SetText(s);
  }
};

// One row of the command table: the window state to set up, the text expected on the line without
// its CR, and what must be left afterwards.
struct CommandCase {
  const char* name;
  std::int32_t code;
  std::function<void(frmMain&)> setup;
  std::string wire;
  // The least number of bytes that must be waiting in the input once the command returns.
  int replyBytes;
  std::function<std::string(const UpsParameters&)> held;  // empty: no field
  std::string expectedHeld;
  bool bootLoader = false;
};

TEST_F(Commands, EveryCodeSendsItsTextPacedAndWaitsForItsReply) {
  auto time = [this](CheckBox& on, TextBox& mi, TextBox& se, int tick, const char* m,
                     const char* s) { Time(on, mi, se, tick, m, s); };
  // Turns a numeric field into a function that reads it as text, so that all rows compare strings;
  // LCS is held as text and has its own reader.
  auto num = [](std::int32_t UpsParameters::*f) {
    return [f](const UpsParameters& p) { return std::to_string(p.*f); };
  };
  // Times are sent as seconds: 1:00 is 1*60+0 = 60, sent as "060" in the three-digit TWL and held
  // as 60. "OFF" is held as 1000 for TWL and RCL and as 10000 for SDT and CCD, one above what
  // three or four digits can show. LCS 2880 goes out as "2.88" but is held as "2880". Row order
  // matters: "CCD empty" clears the catalogue entry for good, so "CCD 12" has to come before it.
  const CommandCase cases[] = {
      {"TWL 1:00", kCmdTWL, [&](frmMain& w) { time(w.chkTWL, w.txtTWLMin, w.txtTWLSec, 1, "1", "0"); },
       "#TWL=060", 26, num(&UpsParameters::TWL), "60"},
      {"TWL off", kCmdTWL, [&](frmMain& w) { time(w.chkTWL, w.txtTWLMin, w.txtTWLSec, 0, "1", "0"); },
       "#TWL=OFF", 26, num(&UpsParameters::TWL), "1000"},
      {"SDT 5:00", kCmdSDT, [&](frmMain& w) { time(w.chkSDT, w.txtSDTMin, w.txtSDTSec, 1, "5", "0"); },
       "#SDT=0300", 26, num(&UpsParameters::SDT), "300"},
      {"SDT off", kCmdSDT, [&](frmMain& w) { time(w.chkSDT, w.txtSDTMin, w.txtSDTSec, 0, "5", "0"); },
       "#SDT=OFF", 26, num(&UpsParameters::SDT), "10000"},
      {"POT 0:45", kCmdPOT, [&](frmMain& w) { time(w.chkPOT, w.txtPOTMin, w.txtPOTSec, 1, " 0", "45x"); },
       "#POT=045", 26, num(&UpsParameters::POT), "45"},
      {"PFL 215", kCmdPFL, [](frmMain& w) { w.optPowerFailLevel[1].SetValue(true); },
       "#PFL=215", 26, num(&UpsParameters::PFL), "215"},
      {"PFL none", kCmdPFL,
       [](frmMain& w) {
         // Both options are cleared by hand because the window is shared by all rows and the row
         // before has ticked one.
         w.optPowerFailLevel[0].SetValue(false);
         w.optPowerFailLevel[1].SetValue(false);
       },
       "#PFL=000", 26, num(&UpsParameters::PFL), "0"},
      {"CTL -5", kCmdCTL, nullptr, "#CTL=-005", 26, num(&UpsParameters::CTL), "-5"},
      {"CTH 45", kCmdCTH, nullptr, "#CTH=0045", 26, num(&UpsParameters::CTH), "45"},
      {"LCS 2880", kCmdLCS, [](frmMain& w) { w.txtLCS.SetText("2880"); }, "#LCS=2.88", 26,
       [](const UpsParameters& p) { return p.LCS; }, "2880"},
      {"battery status", kCmdBatteryStatus, nullptr, "#BCR?", 42, nullptr, ""},
      {"probe", kCmdProbe, nullptr, "@#", 2, nullptr, ""},
      {"read, version unknown", kCmdReadAll, [](frmMain& w) { w.txtFirmware_Version.SetText(""); },
       "#", 58, nullptr, ""},
      {"read, 01.50", kCmdReadAll, [](frmMain& w) { w.txtFirmware_Version.SetText("USV 01.50"); },
       "#", 58, nullptr, ""},
      {"read, 02.00", kCmdReadAll, [](frmMain& w) { w.txtFirmware_Version.SetText("USV 02.00"); },
       "#READ", 116, nullptr, ""},
      {"identity", kCmdIdentity, nullptr, "@swrd", 39, nullptr, ""},
      {"boot identity", kCmdBootIdentity, nullptr, "@vubp#", 39, nullptr, "", true},
      {"AGE", kCmdAGE, nullptr, "#AGE=048", 26, num(&UpsParameters::AGE), "48"},
      {"CCD 12", kCmdCCD, nullptr, "#CCD=0012", 26, num(&UpsParameters::CCD), "12"},
      {"CCD empty", kCmdCCD, [this](frmMain&) { catalogue.BatteryTable[0].ChargeCountDown = ""; },
       "#CCD=OFF", 26, num(&UpsParameters::CCD), "10000"},
      {"RCL OFF", kCmdRCL, nullptr, "#RCL=OFF", 26, num(&UpsParameters::RCL), "1000"},
      {"RCH 150", kCmdRCH, nullptr, "#RCH=150", 26, num(&UpsParameters::RCH), "150"},
      {"extended read", kCmdExtendedRead, nullptr, "#RHDM", 80, nullptr, ""},
      {"DIT off in lower case", kCmdDIT, nullptr, "#DIT=OFF", 26, num(&UpsParameters::DIT), "0"},
      {"LTL \"0\"", kCmdLTL, nullptr, "#LTL=ON_", 26, num(&UpsParameters::LTL), "1"},
      {"RBS", kCmdRBS, nullptr, "#RBS=OFF", 26, nullptr, ""},
  };
  for (const CommandCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The old simulator goes before the new one starts, so the log checked below holds this row's
    // command alone.
    ups.reset();
    sim::UpsConfig config;
    config.bootLoader = c.bootLoader;
    StartSim(config);
    // The link stays open from row to row, so only the first pass has to open it.
    if (!link.IsOpen()) {
      ASSERT_TRUE(link.Open("COM1").ok());
    }
    // Set before the row's own setup, so that the read rows can replace it with the version they
    // are about.
    main.txtFirmware_Version.SetText("USV 02.07");
    if (c.setup) c.setup(main);
    main.stbStatusBar.SetPanelText(kPanelStatusText, "before");
    // Back to the defaults, so that a value held from an earlier row cannot satisfy the check
    // below.
    params = UpsParameters{};

    const std::int64_t start = pump.NowMs();
    ASSERT_TRUE(SendUpsCommand(ctx, c.code, true));
    EXPECT_EQ(ctx.link.commandsInProgress, 0);
    // The length recorded leaves out the CR, although the CR does go out on the line.
    EXPECT_EQ(ctx.link.lastSentLength, static_cast<std::int32_t>(c.wire.size()));
    // The reply is left whole for the caller.
    EXPECT_GE(link.InputCount(), c.replyBytes);

    const auto& entries = ups->Log().Entries();
    ASSERT_EQ(SimCommands(), std::vector<std::string>{c.wire});
    const sim::LogEntry& e = entries.back();
    ASSERT_EQ(e.charUs.size(), c.wire.size() + 1);  // the CR arrives last
    if (c.wire.size() > 1) {
      // The gaps are in microseconds. The upper bound leaves 1 ms over the pause, which covers the
      // time a character itself takes on the line.
      EXPECT_GE(e.MinGapUs(), 30000);  // 30 ms after every character, the CR included
      EXPECT_LE(e.MaxGapUs(), 31000);
    }
    // The pump counts milliseconds and the log microseconds. For "#TWL=060" the 8 characters must
    // take at least 240 ms from the call to the CR.
    EXPECT_GE(e.EndUs() - start * 1000, static_cast<std::int64_t>(c.wire.size()) * 30000);

    // The '=' tells setting commands from queries. RBS is a setting command that has no field to
    // compare, hence the inner check.
    if (c.wire.find('=') != std::string::npos) {  // a setting command
      EXPECT_EQ(Panel(kPanelStatusText), S(1115) + " " + c.wire);
      if (c.held) {
        EXPECT_EQ(c.held(params), c.expectedHeld);
      }
    } else {
      EXPECT_EQ(Panel(kPanelStatusText), "before");  // queries show no status
    }
  }
}

TEST_F(Commands, BatteryTypeCommandsWithoutASelectionSendNothing) {
  StartSim();
  ASSERT_TRUE(link.Open("COM1").ok());
  main.cmbAccuType.AddItem("not in the table");
  // Index 1 is the item just added, behind "Type A". The -1 pass has to come last, because it
  // empties the list.
  for (int index : {1, -1}) {  // an item the table lacks; none selected
    if (index < 0) {
      main.cmbAccuType.Clear();
    } else {
      ASSERT_TRUE(main.cmbAccuType.SetListIndex(index));
    }
    main.stbStatusBar.SetPanelText(kPanelStatusText, "before");
    // A value no catalogue entry here would give, so a refused command that still stored its value
    // would be noticed.
    params.CTL = 7;
    for (std::int32_t code : {kCmdCTL, kCmdCTH, kCmdAGE, kCmdCCD, kCmdRCL, kCmdRCH, kCmdDIT, kCmdLTL}) {
      SCOPED_TRACE(code);
      EXPECT_FALSE(SendUpsCommand(ctx, code, false));
      // A refusal must leave the counter at zero as well, or later commands that are not forced
      // would give way to an exchange that never ran.
      EXPECT_EQ(ctx.link.commandsInProgress, 0);
    }
    EXPECT_TRUE(SimCommands().empty());
    EXPECT_EQ(Panel(kPanelStatusText), "before");
    EXPECT_EQ(params.CTL, 7);
  }
}

TEST_F(Commands, UnknownCodesSendNothing) {
  StartSim();
  ASSERT_TRUE(link.Open("COM1").ok());
  for (std::int32_t code : {-1, 20, 1000}) {
    EXPECT_FALSE(SendUpsCommand(ctx, code, false));
    EXPECT_EQ(ctx.link.commandsInProgress, 0);
  }
  EXPECT_TRUE(SimCommands().empty());
}

// A context whose link has no setting values bound (no main window handed
// in) has nothing to put after a setting command's head: nothing goes on the
// line, and queries still go out.
TEST_F(Commands, SettingCommandsWithoutBoundValuesSendNothing) {
  StartSim();
  ASSERT_TRUE(link.Open("COM1").ok());
  ctx.link.settingValues = nullptr;
  main.stbStatusBar.SetPanelText(kPanelStatusText, "before");
  params.TWL = 7;
  // One command that takes its value from time fields, one from a text field, and RBS, which is
  // refused in the same way though its text is always the same in this test.
  for (std::int32_t code : {kCmdTWL, kCmdLCS, kCmdRBS}) {
    SCOPED_TRACE(code);
    BuiltCommand cmd;
    EXPECT_FALSE(BuildUpsCommand(ctx, code, cmd));
    EXPECT_FALSE(SendUpsCommand(ctx, code, false));
    EXPECT_EQ(ctx.link.commandsInProgress, 0);
  }
  EXPECT_TRUE(SimCommands().empty());
  EXPECT_EQ(Panel(kPanelStatusText), "before");
  EXPECT_EQ(params.TWL, 7);
  // Shows that the refusals above left nothing in the way of a query that is not forced.
  EXPECT_TRUE(SendUpsCommand(ctx, kCmdBatteryStatus, false));
  EXPECT_EQ(SimCommands(), std::vector<std::string>{"#BCR?"});
}

TEST_F(Commands, ClosedPortWritesNothingButTheWaitRunsItsLimit) {
  // Differs from the 5 characters of "@swrd", so the check below shows that a send on a closed
  // port leaves the recorded length alone.
  ctx.link.lastSentLength = 4;
  EXPECT_FALSE(SendCommandText(ctx, "@swrd", false, false));
  EXPECT_EQ(ctx.link.lastSentLength, 4);
  // The virtual clock has not moved: without an open port there are no pauses between characters
  // either.
  EXPECT_EQ(pump.NowMs(), 0);
  EXPECT_FALSE(SendUpsCommand(ctx, kCmdProbe, true));
  // The probe's wait runs its full 100 ms. The 5 ms on top allow for one pass of the wait loop.
  EXPECT_GE(pump.NowMs(), 100);
  EXPECT_LE(pump.NowMs(), 105);
  EXPECT_TRUE(link.TakeSent().empty());
}

TEST_F(Commands, UnpacedTextWithoutTerminatorLeavesBackToBackAndIsDrained) {
  ASSERT_TRUE(link.Open("COM1").ok());
  // The length is given because the NUL would otherwise end the string after "A". With both flags
  // set, the text goes out without pauses and without a CR.
  ASSERT_TRUE(SendCommandText(ctx, std::string("A\0\xFF", 3), true, true));
  EXPECT_EQ(ctx.link.lastSentLength, 3);
  EXPECT_EQ(link.OutputCount(), 0);  // returns only once the line has it all
  const auto sent = link.TakeSent();
  ASSERT_EQ(sent.size(), 3u);        // no CR, NUL and 0xFF as they are
  EXPECT_EQ(sent[1].byte, 0x00);
  EXPECT_EQ(sent[2].byte, 0xFF);
  // At 19200 baud a character of 10 bits takes about 521 microseconds, so two gaps come to about
  // 1042, below the 1200 allowed. A single 30 ms pause would break this.
  EXPECT_LT(sent[2].atUs - sent[0].atUs, 2 * 600);  // line time only, no pause
  EXPECT_LE(sent[2].atUs, pump.NowMs() * 1000);
}

// Bytes put into the receive buffer by a timer at a given time.
struct WaitCase {
  const char* name;
  int arriveAtMs;  // -1: never
  int bytes;
  std::int32_t kind;
  int limitMs;
  bool result;
  std::int64_t endsAtMs;
};

TEST_F(Commands, WaitForReplyEndsOnTheCountWithinOnePassAndNeverBeforeItsLimit) {
  // The wait moves in passes of 5 ms, so bytes that arrive at 40 are seen at 45. Bytes that arrive
  // at 95 are seen at 100, where the limit already counts as reached, so the result is false
  // although both are there. With a limit of 40000 the wait ends at 32770, the first multiple of 5
  // past 32767, the largest 16-bit signed value.
  const WaitCase cases[] = {
      // The timer puts the bytes in during a pass's events; the wait sees
      // them at the end of that pass.
      {"seen within one pass", 40, 2, TwoByteReply, 100, true, 45},
      {"in time", 90, 2, TwoByteReply, 100, true, 95},
      {"complete in the pass that reaches the limit", 95, 2, TwoByteReply, 100, false, 100},
      {"too few bytes", 10, 7, EightByteReply, 1000, false, 1000},
      {"nothing", -1, 0, IdentityReply, 5000, false, 5000},
      {"more than needed stay", 10, 30, SetReply, 5000, true, 15},
      {"limit beyond the 16-bit counter", -1, 0, TwoByteReply, 40000, false, 32770},
  };
  ASSERT_TRUE(link.Open("COM1").ok());
  for (const WaitCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The wait takes nothing out of the buffer, so bytes from the row before would count towards
    // this one.
    link.DiscardInput();
    // The clock runs on across the rows; arrival and end times are relative to this moment.
    const std::int64_t t0 = pump.NowMs();
    int timer = 0;
    if (c.arriveAtMs >= 0) {
      // The callback reads the timer's id through a reference. That works because it can only fire
      // inside the wait, after the id has been assigned. It stops itself, as pump timers repeat.
      timer = pump.StartTimer(c.arriveAtMs, [&] {
        link.DeviceSend(std::string(static_cast<std::size_t>(c.bytes), 'x'));
        pump.StopTimer(timer);
      });
    }
    EXPECT_EQ(WaitForReply(ctx, c.kind, c.limitMs), c.result);
    EXPECT_EQ(pump.NowMs() - t0, c.endsAtMs);
    // Whatever arrived is still there in full, also when the wait gave up: the row that ends at
    // its limit of 100 leaves its 2 bytes.
    EXPECT_EQ(link.InputCount(), c.arriveAtMs >= 0 && c.arriveAtMs < c.endsAtMs ? c.bytes : 0);
    pump.StopTimer(timer);
  }
}

TEST_F(Commands, TimeSpentInEventsCountsTowardsTheLimit) {
  ASSERT_TRUE(link.Open("COM1").ok());
  int timer = pump.StartTimer(10, [&] {
    pump.Sleep(200);  // a handler that takes its time
    pump.StopTimer(timer);
  });
  EXPECT_FALSE(WaitForReply(ctx, TwoByteReply, 100));
  // The timer fires at 10, its handler ends at 210, and the pass ends 5 ms later at 215. Counting
  // passes alone would take 20 of them, 100 ms, plus the 200.
  EXPECT_EQ(pump.NowMs(), 215);  // not 300: the 200 ms are part of the wait
}

TEST_F(Commands, SameLengthReplyWaitsForTheLengthJustSentAndUnknownKindsNotAtAll) {
  ASSERT_TRUE(link.Open("COM1").ok());
  ASSERT_TRUE(SendCommandText(ctx, "@uprd#", false, false));
  link.DeviceSend("@uprd");
  // Five bytes against the six just sent. They stay in the buffer, so the single "#" below
  // completes the reply.
  EXPECT_FALSE(WaitForReply(ctx, SameLengthReply, 50));
  link.DeviceSend("#");
  EXPECT_TRUE(WaitForReply(ctx, SameLengthReply, 50));
  const std::int64_t before = pump.NowMs();
  EXPECT_FALSE(WaitForReply(ctx, 10, 5000));
  EXPECT_FALSE(WaitForReply(ctx, -1, 5000));
  // An unknown kind returns at once, without a single pass, in spite of the 5000 ms limit.
  EXPECT_EQ(pump.NowMs(), before);
}

// A timer fires while a forced "#READ" waits for its reply.
TEST_F(Commands, DuringAWaitANonForcedCommandGivesWayAndAForcedOneNests) {
  for (bool force : {false, true}) {
    SCOPED_TRACE(force ? "forced" : "not forced");
    ups.reset();
    StartSim();
    if (!link.IsOpen()) {
      ASSERT_TRUE(link.Open("COM1").ok());
    }
    main.txtFirmware_Version.SetText("USV 02.07");
    // Both start at -1, which neither a counter nor the 0 or 1 stored below can be, so a timer
    // that never fired fails the checks.
    std::int32_t counterInside = -1;
    int result = -1;
    int timer = 0;
    // The read's 5 characters take 150 ms; the timer fires in the wait.
    timer = pump.StartTimer(160, [&] {
      // Stopped before the nested command, because the timer repeats and would otherwise send
      // again during the rest of the outer wait.
      pump.StopTimer(timer);
      counterInside = ctx.link.commandsInProgress;
      result = SendUpsCommand(ctx, kCmdBatteryStatus, force) ? 1 : 0;
    });
    const bool outer = SendUpsCommand(ctx, kCmdReadAll, true);
    // The counter is read before the nested command starts, so it shows the outer read alone.
    EXPECT_EQ(counterInside, 1);
    EXPECT_EQ(ctx.link.commandsInProgress, 0);
    if (force) {
      EXPECT_EQ(result, 1);
      // The nested query goes out whole after the read's text, not in between its characters,
      // because the timer fires only after the last of them. The outer result is not checked in
      // this case.
      EXPECT_EQ(SimCommands(), (std::vector<std::string>{"#READ", "#BCR?"}));
    } else {
      EXPECT_EQ(result, 0);
      EXPECT_EQ(SimCommands(), std::vector<std::string>{"#READ"});
      EXPECT_TRUE(outer);  // the running exchange was not disturbed
    }
  }
}

}  // namespace
}  // namespace mg::test
