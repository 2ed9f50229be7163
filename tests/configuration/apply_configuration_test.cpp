// The main window's apply step for the UPS, against the simulator: which
// path writes, the plain pause before the read-back, the verification
// messages, the question after a failed read and the button states.
#include <gtest/gtest.h>

#include <algorithm>

#include "configuration/read_write_fixture.h"

namespace mg::test {
namespace {

// A command that writes a setting carries "=", as in "#LCS=2.88"; probes and reads such as "@#"
// and "#READ" do not.
bool AnySetting(const std::vector<std::string>& commands) {
  return std::any_of(commands.begin(), commands.end(),
                     [](const std::string& c) { return c.find('=') != std::string::npos; });
}

class ApplyTest : public ReadWriteTest {
 protected:
  // Fills the window with 1:15, 6:00 and 3:00 and a load of 2880. When written, these go out as
  // #TWL=075, #SDT=0360, #POT=180 (seconds) and #LCS=2.88, so changing a value here changes the
  // expected commands below.
  void Edit() {
    EditTimes(1, "1", "15", 1, "6", "0", 1, "3", "0");
    main.txtLCS.SetText("2880");
  }
  // apply, cancel, OK, defaults as "1"/"0".
  std::string Buttons() const {
    std::string s;
    for (const CommandButton* b : {&main.cmdApply, &main.cmdCancel, &main.cmdOK, &main.cmdDefaultValues})
      s += b->Enabled() ? '1' : '0';
    return s;
  }
  // Puts all four buttons in one known state before an apply, so that Buttons() afterwards shows
  // what the apply left different.
  void SetButtons(bool on) {
    for (CommandButton* b : {&main.cmdApply, &main.cmdCancel, &main.cmdOK, &main.cmdDefaultValues})
      b->SetEnabled(on);
  }
};

// Port closed, or UPS in its boot loader: connect and read, never write,
// even with an edited window after an earlier read.
struct OnlyReadCase {
  const char* name;
  bool bootLoader;
  std::vector<std::string> commands;
};

class ApplyOnlyReads : public ApplyTest, public ::testing::WithParamInterface<OnlyReadCase> {};

TEST_P(ApplyOnlyReads, ConnectsReadsAndWritesNothing) {
  sim::UpsConfig config;
  config.bootLoader = GetParam().bootLoader;
  StartSim(config);
  // The boot loader case needs a connection beforehand, because that is what sets bootMode. The
  // log is then cleared so that the comparison sees just the commands of the apply itself.
  if (GetParam().bootLoader) {
    ASSERT_TRUE(ConnectUps(ctx, false));
    ASSERT_TRUE(ctx.link.bootMode);
    ups->Device().Log().Clear();
  }
  // Pretends an earlier read succeeded; otherwise the missing read alone could explain why nothing
  // is written.
  ctx.configuration.configReadDone = true;
  Edit();
  SetButtons(true);

  ApplyConfigurationToUps(ctx);
  EXPECT_EQ(SimCommands(), GetParam().commands);
  EXPECT_FALSE(AnySetting(SimCommands()));
  EXPECT_EQ(Buttons(), "1110");
  EXPECT_EQ(main.MousePointer(), kPointerDefault);
  EXPECT_TRUE(link.IsOpen());
  if (!GetParam().bootLoader) {
    // Edit typed 2880, so 800 proves that the read replaced the edited text. The boot loader case
    // sends no #READ and has no such value to show.
    EXPECT_EQ(main.txtLCS.Text(), "800") << "the UPS's value is shown";
  }
}

INSTANTIATE_TEST_SUITE_P(Paths, ApplyOnlyReads,
                         ::testing::Values(
                             OnlyReadCase{"PortClosed", false,
                                          {"@#", "#", "@swrd", "@#", "@swrd", "#READ", "#RHDM"}},
                             OnlyReadCase{"BootLoader", true, {"@#", "@vubp#", "@#", "@vubp#"}}),
                         [](const auto& info) { return std::string(info.param.name); });

// Here configReadDone is not set by the test, so the edited values must stay unsent although the
// UPS is connected and answers: the expected list holds no command with "=".
TEST_F(ApplyTest, BeforeAnyReadOnlyReads) {
  ConnectTo("02.07");
  Edit();
  SetButtons(true);

  ApplyConfigurationToUps(ctx);
  EXPECT_EQ(SimCommands(),
            std::vector<std::string>({"@#", "#READ", "@#", "@swrd", "#READ", "#RHDM"}));
  EXPECT_EQ(Buttons(), "1111");
  EXPECT_TRUE(dialogs.boxes.empty());
}

TEST_F(ApplyTest, WritesPausesWithoutEventsThenVerifiesAndReadsAgain) {
  // Each catalogue value comes back in the expected commands: -5 as #CTL=-005, 40 as #CTH=0040, 36
  // as #AGE=036, "12" as #CCD=0012, "OFF" as #RCL=OFF and "200" as #RCH=200.
  UseCatalogue({Battery("lead", -5, 40, 36, "12", "OFF", "200")});
  ConnectTo("02.07");
  ASSERT_TRUE(ReadUpsConfiguration(ctx, false));
  ASSERT_TRUE(main.cmbAccuType.SetListIndex(0));
  Edit();
  ups->Device().Log().Clear();
  SetButtons(true);
  // One button differs from the rest, so the "1110" expected below tells restoring the earlier
  // states from simply enabling everything.
  main.cmdDefaultValues.SetEnabled(false);

  // A timer that would tick during the pause if it let events run.
  std::vector<std::int64_t> ticks;
  Timer timer("probe");
  timer.Bind(&pump);
  // At 50 ms, a pause of 1000 ms that let events run would leave about twenty ticks.
  timer.SetInterval(50);
  timer.OnTimer = [&] { ticks.push_back(pump.NowMs()); };
  timer.SetTimerEnabled(true);

  ApplyConfigurationToUps(ctx);
  timer.SetTimerEnabled(false);

  const std::vector<std::string> read = {"@#", "@swrd", "#READ", "#RHDM"};
  std::vector<std::string> expected = {"@#", "#READ", "#TWL=075", "#SDT=0360", "#POT=180",
                                       "#PFL=180", "#CTL=-005", "#CTH=0040", "#AGE=036",
                                       "#DIT=ON_", "#LTL=ON_", "#CCD=0012", "#RCL=OFF",
                                       "#RCH=200", "#LCS=2.88"};
  // The same read sequence is expected twice after the settings: once to verify what was written,
  // once to read the configuration again.
  expected.insert(expected.end(), read.begin(), read.end());
  expected.insert(expected.end(), read.begin(), read.end());
  EXPECT_EQ(SimCommands(), expected);
  EXPECT_TRUE(dialogs.boxes.empty()) << "the UPS took everything";
  EXPECT_EQ(Buttons(), "1110") << "defaults back as they were";
  // The mirror holds plain numbers, not the zero-padded forms sent to the UPS (-005, 0012).
  EXPECT_EQ(Mirror("upsBatteryCTL"), "-5");
  EXPECT_EQ(Mirror("upsChargeCountDown"), "12");

  // The pause: from the LCS command to the next probe at least 1000 ms,
  // and no tick inside it.
  const auto& log = ups->Log().Entries();
  std::int64_t lcsEndMs = 0, probeStartMs = 0;
  for (const sim::LogEntry& e : log) {
    if (e.bytes == "#LCS=2.88") lcsEndMs = e.EndUs() / 1000;
    // The apply also opens with "@#", before any setting. Waiting until lcsEndMs is set skips that
    // one and takes the first probe after the write.
    if (lcsEndMs != 0 && probeStartMs == 0 && e.bytes == "@#") probeStartMs = e.StartUs() / 1000;
  }
  ASSERT_GT(lcsEndMs, 0);
  EXPECT_GE(probeStartMs - lcsEndMs, kSettleAfterWriteMs);
  for (std::int64_t t : ticks) {
    // The 100 ms margins allow ticks while the commands on either side of the pause are still
    // being exchanged.
    EXPECT_FALSE(t > lcsEndMs + 100 && t < probeStartMs - 100) << "tick at " << t;
  }
}

TEST_F(ApplyTest, ATimeTheUpsKeptShowsItsMessageOnce) {
  sim::UpsConfig config;
  // The simulated UPS keeps its old TWL, so the read-back differs from the 1:15 that was sent.
  // That one difference must give one box, and the window must show 10 seconds instead of the
  // typed 15.
  config.refused = {"TWL"};
  ConnectTo("02.00", config);
  UseCatalogue({Battery("lead", 0, 45, 48, "OFF", "OFF", "OFF")});
  ASSERT_TRUE(ReadUpsConfiguration(ctx, false));
  ASSERT_TRUE(main.cmbAccuType.SetListIndex(0));
  Edit();

  ApplyConfigurationToUps(ctx);
  EXPECT_EQ(Boxes(), std::vector<std::string>({"[1005]"}));
  EXPECT_EQ(main.txtTWLSec.Text(), "10") << "the window shows what the UPS kept";
  EXPECT_EQ(Buttons().substr(0, 3), "111");
}

struct QuestionCase {
  const char* name;
  // The answer to the second box, the question; the first box is a plain message and gets OK.
  int answer;
  const char* buttons;
};

class ApplyReadFails : public ApplyTest, public ::testing::WithParamInterface<QuestionCase> {};

TEST_P(ApplyReadFails, AsksWhetherToGoOn) {
  ConnectTo("02.07");
  // The connection probe "@#" still gets its reply; the silence starts at "@swrd", so it is the
  // read that fails and not the connection.
  ups->Device().Config().replyFaults = {{sim::ReplyFault::Kind::Silent, "@swrd"}};
  SetButtons(true);
  dialogs.answers = {kIdOk, GetParam().answer};

  ApplyConfigurationToUps(ctx);
  ASSERT_EQ(Boxes(), std::vector<std::string>(
                         {"[1002][1009]", "[1026]\r\r[1027] " + std::string(kAppTitle) + " ?"}));
  EXPECT_EQ(dialogs.Last().flags, kMbYesNo | kMbIconInformation);
  // In the order apply, cancel, OK, defaults, "1101" means that answering No leaves OK disabled,
  // while Yes leaves all four enabled.
  EXPECT_EQ(Buttons(), GetParam().buttons);
  EXPECT_EQ(main.MousePointer(), kPointerDefault);
}

INSTANTIATE_TEST_SUITE_P(Answers, ApplyReadFails,
                         ::testing::Values(QuestionCase{"No", kIdNo, "1101"},
                                           QuestionCase{"Yes", kIdYes, "1111"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ApplyTest, AFailedConnectionStopsWithTheButtonsAsTheyWere) {
  ConnectTo("02.07");
  ups->Device().Config().replyFaults = {{sim::ReplyFault::Kind::Silent, "@#"}};
  // With a read on record and a silent "@#", the single expected command shows that a failed
  // connection ends the apply before any read or write.
  ctx.configuration.configReadDone = true;
  SetButtons(true);
  // OK starts disabled on its own, so "1101" can come neither from enabling all buttons nor from
  // disabling all.
  main.cmdOK.SetEnabled(false);

  ApplyConfigurationToUps(ctx);
  EXPECT_EQ(SimCommands(), std::vector<std::string>({"@#"}));
  EXPECT_EQ(Boxes().size(), 1u) << "the connection's own message";
  EXPECT_EQ(Buttons(), "1101");
}

// A write that stops at its first setting reports that, and the read-back
// compares only what it sent: the values it never reached are no
// differences, whatever an older write or none left in UpsParameters.
TEST_F(ApplyTest, AWriteThatStoppedEarlyChecksOnlyWhatItSent) {
  UseCatalogue({Battery("lead", 0, 45, 48, "OFF", "OFF", "OFF")});
  ConnectTo("02.07");
  ASSERT_TRUE(ReadUpsConfiguration(ctx, false));
  ASSERT_EQ(main.cmbAccuType.ListIndex(), 0);
  Edit();
  // Edit asks for 360 seconds, so 1234 matches neither the window nor a value sent in this apply.
  // If the check looked at SDT, a second box would join [1003].
  params.SDT = 1234;  // as if an older write had sent another value
  // The simulator stores the new TWL but sends no answer, so the write stops there while the later
  // read finds 1:15.
  ups->Device().Config().replyFaults = {{sim::ReplyFault::Kind::Silent, "#TWL"}};

  ApplyConfigurationToUps(ctx);
  EXPECT_EQ(Boxes(), std::vector<std::string>({"[1003]"}));
  EXPECT_EQ(main.txtTWLMin.Text() + ":" + main.txtTWLSec.Text(), "1:15")
      << "the UPS took the value whose answer never came";
  EXPECT_EQ(Buttons().substr(0, 3), "111");
}

}  // namespace
}  // namespace mg::test
