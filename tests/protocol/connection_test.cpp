// ConnectUps on every path (against the simulated UPS, or a scripted device
// for the identity layouts), with what each shows in the status bar, the
// tray icon and message boxes; DisconnectUps; boot-loader identification.
#include "settings/settings_records.h"
#include "shell/startup_connection.h"
#include "tests/protocol/protocol_fixture.h"

namespace mg::test {
namespace {

// Runs connections, disconnections, identity reads and start-up against a far end on virtual time,
// then compares the commands that arrived, the hooks called and what the window shows. Connection
// replaces the battery hooks with recorders, while StartupConnection replaces the line checks and
// the service query. A test fills its simulator configuration first, starts the simulator and
// selects a port, and only then connects, since ConnectUps takes the port from the list. The
// command log and the recorded calls grow over a whole test, so a second connection is checked
// against the sum of both.
class Connection : public ProtocolTest {
 protected:
  void SetUp() override {
    ProtocolTest::SetUp();
    // Recording in place of the real reads keeps battery commands out of the simulator's log, so
    // SimCommands() shows only what connecting itself sends.
    ctx.hooks.readBatteryStatus = [this](bool messages) {
      calls.push_back(std::string("battery ") + (messages ? "on" : "off"));
      return 2;
    };
    ctx.hooks.readResetBatteryStatus = [this](bool messages) {
      calls.push_back(std::string("reset ") + (messages ? "on" : "off"));
      return 2;
    };
  }
  // Panel 3 picture and text, panel 2 text, tray icon and tip.
  std::string Shown() const {
    // Joins everything into one string so that one comparison covers it: picture 2 with text
    // [1114], status text [1101] and tray icon 1 with tip [1400] give "2 [1114] | [1101] | 1
    // [1400]".
    return std::to_string(Picture(kPanelConnection)) + " " + Panel(kPanelConnection) + " | " +
           Panel(kPanelStatusText) + " | " + TrayState();
  }
  std::vector<std::string> Boxes() const {
    std::vector<std::string> out;
    // The flags follow the text, so a comparison checks wording, order, number of boxes and icon
    // together.
    for (const auto& b : dialogs.boxes) out.push_back(b.text + " #" + std::to_string(b.flags));
    return out;
  }

  void TearDown() override {
    // A test may have switched monitoring on; it goes off while the session behind ctx still
    // exists.
    ctx.settings.upsMonitoring = false;
    ProtocolTest::TearDown();
  }

  std::vector<std::string> calls;
};

// Holds with monitoring off; with it on, the tray part becomes 3 [1402].
const std::string kConnected = "2 [1114] | [1101] | 1 [1400]";
const std::string kFailed = "1 [1113] | [1103] | 2 [1401]";
const std::string kError = " #16";  // OK button, error icon
const std::string kInfo = " #64";  // OK button, information icon

TEST_F(Connection, FirstConnectionIdentifiesAndReadsBatteryStatusLaterOnesDoNot) {
  StartSim();  // firmware 02.07, date 12.03.24
  link.DeviceSend("stale");
  ASSERT_TRUE(ConnectUps(ctx, true));
  // The version is unknown at the read, so the short read "#" goes out.
  EXPECT_EQ(SimCommands(), (std::vector<std::string>{"@#", "#", "@swrd"}));
  EXPECT_EQ(main.txtFirmware_Version.Text(), "USV 02.07");
  EXPECT_EQ(main.txtFirmware_Date.Text(), "12.03.24");
  EXPECT_EQ(calls, (std::vector<std::string>{"battery on", "reset on"}));
  EXPECT_EQ(Shown(), kConnected);
  EXPECT_EQ(ctx.link.connectedOnce, 1);
  EXPECT_TRUE(link.IsOpen());
  EXPECT_EQ(link.InputCount(), 0);
  EXPECT_EQ(main.MousePointer(), kPointerDefault);
  EXPECT_TRUE(dialogs.boxes.empty());

  ctx.settings.upsMonitoring = true;
  ASSERT_TRUE(ConnectUps(ctx, true));
  // The first three commands are from the first connection. The second probes again but skips
  // "@swrd", and as the version is now known, the read goes out as "#READ".
  EXPECT_EQ(SimCommands(), (std::vector<std::string>{"@#", "#", "@swrd", "@#", "#READ"}));
  EXPECT_EQ(calls.size(), 2u);
  EXPECT_EQ(TrayState(), "3 [1402]");
  EXPECT_EQ(link.OpenCount(), 2);  // closed and opened again
}

TEST_F(Connection, AFailedIdentityStillConnectsWithoutReadingTheBatteryStatus) {
  sim::UpsConfig config;
  // Only "@swrd" goes unanswered. The probe and the read succeed, and they decide the result, so
  // ConnectUps returns true and connectedOnce is set although the version box stays empty.
  config.replyFaults.push_back({sim::ReplyFault::Kind::Silent, "@swrd", 0, -1});
  StartSim(config);
  EXPECT_TRUE(ConnectUps(ctx, true));
  EXPECT_TRUE(calls.empty());
  EXPECT_EQ(main.txtFirmware_Version.Text(), "");
  EXPECT_EQ(Shown(), kConnected);
  EXPECT_EQ(ctx.link.connectedOnce, 1);
}

TEST_F(Connection, ASilentUpsFailsQuietlyOrWithTheNoAnswerMessage) {
  sim::UpsConfig config;
  config.replyFaults.push_back({sim::ReplyFault::Kind::Silent, "", 0, -1});
  StartSim(config);
  ASSERT_TRUE(main.cmbCOMPorts.SetListIndex(6));  // COM7

  EXPECT_FALSE(ConnectUps(ctx, false));
  EXPECT_TRUE(dialogs.boxes.empty());
  EXPECT_TRUE(link.IsOpen());  // left open without messages
  EXPECT_EQ(Shown(), kFailed);
  EXPECT_EQ(SimCommands(), std::vector<std::string>{"@#"});  // no read after no answer

  EXPECT_FALSE(ConnectUps(ctx, true));
  EXPECT_FALSE(link.IsOpen());
  EXPECT_EQ(Shown(), kFailed);
  // The port appears in two forms: the bare number 7 after [1001], and the name COM7 further on.
  EXPECT_EQ(Boxes(), std::vector<std::string>{
                         "[1001]7\r\r[1016]\r\r[1017] COM7\r[1018]\r[1019] COM7 [1020]" + kError});
  EXPECT_EQ(dialogs.Last().caption, kAppTitle);
  EXPECT_EQ(ctx.link.connectedOnce, 0);
}

TEST_F(Connection, AProbeAnsweredButAnUnansweredReadShowsTheChecklist) {
  sim::UpsConfig config;
  // The fault applies to the whole command "#", so the probe "@#" is still answered. With no
  // version known, "#" is the read that ConnectUps sends next.
  config.replyFaults.push_back({sim::ReplyFault::Kind::Silent, "#", 0, -1});
  StartSim(config);
  ASSERT_TRUE(main.cmbCOMPorts.SetListIndex(1));  // COM2

  EXPECT_FALSE(ConnectUps(ctx, false));
  // As with a silent UPS, the quiet attempt leaves the port open and the one with messages closes
  // it.
  EXPECT_TRUE(link.IsOpen());
  EXPECT_TRUE(dialogs.boxes.empty());
  EXPECT_EQ(Shown(), kFailed);

  EXPECT_FALSE(ConnectUps(ctx, true));
  EXPECT_FALSE(link.IsOpen());
  EXPECT_EQ(Shown(), kFailed);
  EXPECT_EQ(Boxes(), std::vector<std::string>{
                         "[1001]2\r\r[1010]\r\r"
                         "1. No other program is using port COM2\r"
                         "2. Your logged on as an administrator (Windows NT only)\r"
                         "3. COM2 port is installed in your PC" + kError});
  // Two attempts, each with one probe and one read: an unanswered read is not repeated.
  EXPECT_EQ(SimCommands(), (std::vector<std::string>{"@#", "#", "@#", "#"}));
}

// One way for the open to fail. The message is the expected box text without its flags, which the
// test adds as kError.
struct OpenErrorCase {
  const char* name;
  int number;  // 0: no failure injected (the port name decides)
  const char* description;
  int portIndex;
  std::string message;
};

TEST_F(Connection, APortThatWillNotOpenTakesTheErrorPath) {
  main.cmbCOMPorts.AddItem("COM");  // index 9: no digit, port 0
  // The description reaches the user only for the unlisted number 13, after [1021]; "busy" does
  // not appear in the message for a port in use.
  const OpenErrorCase cases[] = {
      {"no such port (8002)", 0, "", 9,
       "[1015]\rInvalid port number\r\r[1016]\r\r[1017] COM\r[1018]\r[1019] COM [1020]"},
      {"port in use (8005)", kSerialErrPortInUse, "busy", 2,
       "[1011]\r\r[1012]\r\r[1013] COM3\r[1014]"},
      {"any other number", 13, "Permission denied: /dev/ttyS2", 2,
       "[1021]Permission denied: /dev/ttyS2"},
  };
  StartSim();
  for (const OpenErrorCase& c : cases) {
    SCOPED_TRACE(c.name);
    for (bool showErrors : {false, true}) {
      dialogs.boxes.clear();
      ASSERT_TRUE(main.cmbCOMPorts.SetListIndex(1));
      // Starting from a working connection means that the closed port, the empty input and the
      // failed state checked below must come from the attempt that fails.
      ASSERT_TRUE(ConnectUps(ctx, false));  // an open, connected port first
      ASSERT_TRUE(main.cmbCOMPorts.SetListIndex(c.portIndex));
      link.DeviceSend("stale");
      // Armed only now, because the connection above also opens the port and would use up the
      // failure.
      if (c.number != 0) link.FailNextOpen(c.number, c.description);
      EXPECT_FALSE(ConnectUps(ctx, showErrors));
      EXPECT_FALSE(link.IsOpen());
      EXPECT_EQ(link.InputCount(), 0);
      EXPECT_EQ(Shown(), kFailed);
      EXPECT_EQ(main.MousePointer(), kPointerDefault);
      if (showErrors) {
        EXPECT_EQ(Boxes(), std::vector<std::string>{c.message + kError});
      } else {
        EXPECT_TRUE(dialogs.boxes.empty());
      }
    }
  }
}

TEST_F(Connection, SelectingAnotherPortReopensOnIt) {
  StartSim();
  ASSERT_TRUE(ConnectUps(ctx, false));
  // Selecting only changes the list; the link moves to COM3 with the next ConnectUps.
  ASSERT_TRUE(main.cmbCOMPorts.SetListIndex(2));
  ASSERT_TRUE(ConnectUps(ctx, false));
  EXPECT_EQ(link.PortName(), "COM3");
  // Only "COM" followed by a single digit from 1 to 9 gives a number. COM10 gives 0, not 1, and 0
  // also stands for a name without a usable digit.
  for (const auto& [name, number] : std::initializer_list<std::pair<const char*, int>>{
           {"COM1", 1}, {"COM9", 9}, {"COM", 0}, {"", 0}, {"COM10", 0}, {"COM0", 0}, {"XYZ3", 0}})
    EXPECT_EQ(ComPortNumber(name), number) << name;
}

TEST_F(Connection, BootLoaderConnectsWithoutTouchingTrayOrFirstConnection) {
  sim::UpsConfig config;
  config.bootLoader = true;
  StartSim(config);
  trayWindow.UpdateTrayIcon(1, 1400);
  // Hidden beforehand, so that finding it visible shows that ConnectUps turned it on.
  main.fraFirmWareUpdate.SetVisible(false);
  ASSERT_TRUE(ConnectUps(ctx, true));
  EXPECT_TRUE(ctx.link.bootMode);
  // The probe's verdict changes the sequence: "@vubp#" identifies the boot loader, and neither the
  // read nor "@swrd" is sent.
  EXPECT_EQ(SimCommands(), (std::vector<std::string>{"@#", "@vubp#"}));
  EXPECT_EQ(main.txtFirmware_Version.Text(), "UPG 02.07");
  EXPECT_TRUE(main.fraFirmWareUpdate.Visible());
  EXPECT_EQ(Shown(), "2 [1114] | [1116] | 1 [1400]");
  EXPECT_EQ(ctx.link.connectedOnce, 0);
  EXPECT_TRUE(calls.empty());
  EXPECT_TRUE(dialogs.boxes.empty());
  EXPECT_TRUE(link.IsOpen());
}

TEST_F(Connection, AnOldBootLoaderHidesTheUpgradeFrameAndSaysSoOncePerRun) {
  sim::UpsConfig config;
  config.bootLoader = true;
  config.firmware = "01.50";
  StartSim(config);
  for (int i = 0; i < 2; ++i) {
    // Shown again before each pass, so the second connection must hide it too, although it no
    // longer brings up the box.
    main.fraFirmWareUpdate.SetVisible(true);
    ASSERT_TRUE(ConnectUps(ctx, true));
    EXPECT_FALSE(main.fraFirmWareUpdate.Visible());
  }
  EXPECT_EQ(Boxes(), std::vector<std::string>{"[1056]" + kInfo});
}

TEST_F(Connection, ABootLoaderThatDoesNotIdentifyEndsAsAFailedConnection) {
  sim::UpsConfig config;
  config.bootLoader = true;
  config.replyFaults.push_back({sim::ReplyFault::Kind::Silent, "@vubp#", 0, -1});
  StartSim(config);
  main.txtFirmware_Version.SetText("UPG 02.07");  // known from an earlier identification
  EXPECT_FALSE(ConnectUps(ctx, false));
  // This box comes up even though ConnectUps was called with false, and the port is closed as
  // well, unlike the quiet failures of a silent UPS.
  EXPECT_EQ(Boxes(), std::vector<std::string>{"[1002][1009]" + kInfo});
  EXPECT_FALSE(link.IsOpen());
  EXPECT_EQ(Shown(), kFailed);
  EXPECT_EQ(main.txtFirmware_Version.Text(), "UPG 02.07");
}

TEST_F(Connection, DisconnectClosesAndShowsTheDisconnectedState) {
  StartSim();
  ASSERT_TRUE(ConnectUps(ctx, false));
  link.DeviceSend("late bytes");
  DisconnectUps(ctx);
  EXPECT_FALSE(link.IsOpen());
  EXPECT_EQ(link.InputCount(), 0);
  // Differs from kFailed only in the status text, [1104] in place of [1103].
  EXPECT_EQ(Shown(), "1 [1113] | [1104] | 2 [1401]");
  DisconnectUps(ctx);  // on a closed port: the same, silently
  EXPECT_EQ(Shown(), "1 [1113] | [1104] | 2 [1401]");
}

struct IdentityCase {
  const char* name;
  std::string reply;  // padded to 39 bytes
  std::string version;
  std::string date;
};

TEST_F(Connection, IdentityLayouts) {
  // The expectations follow one layout: five characters after "V:" are the version, one is
  // skipped, and the next eight are the date. For "V: 2.0  12.03.24" that cuts " 2.0 ", trimmed to
  // "2.0", then "12.03.24". The type word, matched in capitals only, is put in front.
  const IdentityCase cases[] = {
      {"normal firmware", "  USV 1000VA V:02.07 12.03.24 SN:1", "USV 02.07", "12.03.24"},
      {"marker in lower case", "USV v:02.00 01.01.20", "USV 02.00", "01.01.20"},
      {"UPG is tested first", "USV UPG V:01.50 31.12.99", "UPG 01.50", "31.12.99"},
      {"type word in lower case is none", "usv V:02.07 12.03.24", "02.07", "12.03.24"},
      {"blanks around the version go", "UPG V: 2.0  12.03.24  ", "UPG 2.0", "12.03.24"},
      {"the date is kept as sent", "USV V:02.07  1.3.24", "USV 02.07", " 1.3.24"},
      {"without V: from columns 2 and 8", "x02.07y12.03.24zzz", "02.07", "12.03.24"},
      {"reply ends early", "USV V:02.0", "USV 02.0", ""},
  };
  ASSERT_TRUE(link.Open("COM1").ok());
  for (const IdentityCase& c : cases) {
    SCOPED_TRACE(c.name);
    // make_unique builds the new device before the assignment destroys the old one; without the
    // reset both would be attached to the pump for a moment.
    scripted.reset();
    std::string reply = c.reply;
    // A reply shorter than 39 bytes fails the read, so the blanks let short layouts through.
    if (reply.size() < 39) reply += std::string(39 - reply.size(), ' ');
    StartScripted().answers["@swrd"] = {{2, reply}};
    // The last case expects an empty date, which shows that the box is cleared rather than left
    // alone.
    main.txtFirmware_Date.SetText("old");
    ASSERT_TRUE(ReadFirmwareIdentity(ctx, 0));
    EXPECT_EQ(main.txtFirmware_Version.Text(), c.version);
    // Trailing blanks of the reply are trimmed before the date is cut out.
    EXPECT_EQ(main.txtFirmware_Date.Text(), c.date);
  }
}

TEST_F(Connection, IdentityFailuresLeaveTheBoxesAlone) {
  ASSERT_TRUE(link.Open("COM1").ok());
  ScriptedDevice& dev = StartScripted();
  dev.answers["@swrd"] = {{2, "USV V:02.07 12.03.24"}};  // 20 bytes: too short
  main.txtFirmware_Version.SetText("USV 02.00");
  main.txtFirmware_Date.SetText("01.01.20");
  EXPECT_FALSE(ReadFirmwareIdentity(ctx, 0));
  EXPECT_FALSE(ReadFirmwareIdentity(ctx, 2));  // no such mode: nothing sent
  EXPECT_FALSE(ReadFirmwareIdentity(ctx, -1));
  // A single command for three calls: modes 2 and -1 return before sending anything.
  EXPECT_EQ(dev.received, std::vector<std::string>{"@swrd"});
  EXPECT_EQ(main.txtFirmware_Version.Text(), "USV 02.00");
  EXPECT_EQ(main.txtFirmware_Date.Text(), "01.01.20");
}

TEST_F(Connection, IdentityBytesAboveAsciiReachTheWindowAsUtf8) {
  ASSERT_TRUE(link.Open("COM1").ok());
  // The date is eight bytes on the line and ten in the window: B2 and B4 each become two bytes, C2
  // B2 and C2 B4.
  std::string reply = "USV V:02.07 12.03.\xB2\xB4";
  reply += std::string(39 - reply.size(), ' ');
  StartScripted().answers["@swrd"] = {{2, reply}};
  ASSERT_TRUE(ReadFirmwareIdentity(ctx, 0));
  EXPECT_EQ(main.txtFirmware_Date.Text(), "12.03.\xC2\xB2\xC2\xB4");
}

}  // namespace
}  // namespace mg::test

namespace mg::test {
namespace {

// Records the two line checks in the order they are made. The service answer is read through this
// at call time, so a test can set serviceRunning after SetUp.
class StartupConnection : public ProtocolTest {
 protected:
  void SetUp() override {
    ProtocolTest::SetUp();
    ctx.hooks.checkPowerFailLine = [this] { calls.push_back("CTS"); };
    ctx.hooks.checkCriticalAlarmLine = [this] { calls.push_back("CD"); };
    ctx.hooks.serviceWasRunning = [this] { return serviceRunning; };
  }
  void TearDown() override {
    ctx.settings.upsMonitoring = false;
    ProtocolTest::TearDown();
  }
  std::vector<std::string> calls;
  bool serviceRunning = false;
};

TEST_F(StartupConnection, ConnectsQuietlyThenEvaluatesTheLines) {
  StartSim();
  ctx.settings.upsMonitoring = true;
  ConnectAtStartup(ctx);
  EXPECT_FALSE(link.Dtr());
  EXPECT_EQ(TrayState(), "3 [1402]");
  EXPECT_EQ(calls, (std::vector<std::string>{"CTS", "CD"}));
  EXPECT_FALSE(main.Visible());
}

TEST_F(StartupConnection, AMissingUpsIsQuietAndTheLinesAreStillEvaluated) {
  StartSim();
  ASSERT_TRUE(main.cmbCOMPorts.SetListIndex(8));
  // The selected port lies outside 1 to 4, so the open itself fails and no probe is sent.
  link.SetValidPorts(1, 4);  // COM9 does not exist here
  ConnectAtStartup(ctx);
  EXPECT_TRUE(dialogs.boxes.empty());
  EXPECT_EQ(TrayState(), "2 [1401]");
  EXPECT_EQ(calls, (std::vector<std::string>{"CTS", "CD"}));
}

TEST_F(StartupConnection, WithTheServiceRunningTheWindowShowsOnceConnected) {
  StartSim();
  serviceRunning = true;
  ConnectAtStartup(ctx);
  EXPECT_TRUE(main.Visible());
  // With the service running, the line checks are left out, and the window, hidden after the
  // ordinary start above, is shown.
  EXPECT_TRUE(calls.empty());
  EXPECT_EQ(TrayState(), "1 [1400]");
}

TEST_F(StartupConnection, ABootLoaderShowsTrayIconFourAndIsNotProbedAgain) {
  sim::UpsConfig config;
  config.bootLoader = true;
  StartSim(config);
  ConnectAtStartup(ctx);
  // ConnectUps leaves the tray alone for a boot loader, so icon 4 is set by ConnectAtStartup.
  EXPECT_EQ(TrayState(), "4 [1403]");
  ConnectAtStartup(ctx);  // ctx.link.bootMode holds: no new connection attempt
  EXPECT_EQ(SimCommands(), (std::vector<std::string>{"@#", "@vubp#"}));
  EXPECT_EQ(TrayState(), "4 [1403]");
}

}  // namespace
}  // namespace mg::test
