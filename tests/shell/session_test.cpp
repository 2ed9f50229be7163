// The Session as every front end builds it: handlers installed without
// any extra wiring, the main window reloaded in place and only once no
// handler is on the stack, an end of the program that cuts a long exchange
// short, DTR kept off across reconnections, a platform description that
// lacks a service refused at construction, and missing wiring that stops a
// test run loudly.
#include <gtest/gtest.h>

#include "configuration/read_write_fixture.h"
#include "tests/fake_front_end.h"
#include "platform/fake/loopback_serial.h"
#include "platform/fake/memory_registry.h"
#include "platform/linux/strings_file.h"
#include "platform/strings_table.h"
#include "settings/registry_store.h"
#include "settings/settings_records.h"
#include "shell/main_window_load.h"
#include "shell/security_windows.h"
#include "shell/session.h"
#include "shell/startup.h"
#include "shell/startup_connection.h"
#include "support/language.h"
#include "support/password_hash.h"

namespace mg::test {
namespace {

class SessionTest : public ReadWriteTest {};

// Choosing a battery type whose load-current range excludes the current
// value warns and resets the value: the handler is the program's own, not
// one a test attached.
TEST_F(SessionTest, BatteryTypeHandlerIsWiredInTheProgram) {
  BatteryType narrow = Battery("Narrow", -5, 45, 48, "OFF", "OFF", "OFF");
  narrow.LoadCurrentLow = 1000;
  narrow.LoadCurrentHigh = 1200;
  UseCatalogue({Battery("Wide", -5, 45, 48, "OFF", "OFF", "OFF"), narrow});
  main.txtLCS.SetText("2000");
  ASSERT_TRUE(main.cmbAccuType.SetListIndex(1));
  EXPECT_EQ(Boxes(), (std::vector<std::string>{S(1024) + "\r\r" + S(3300) + " 1200 " + S(3301)}));
  EXPECT_EQ(main.txtLCS.Text(), "1200");
}

// RefreshMainForm from a button handler of the very window it rebuilds:
// nothing happens while the handler (and a wait inside it) runs; then the
// window is rebuilt in place, loaded and shown, with its handlers again.
TEST_F(SessionTest, ReloadRunsAfterTheHandlerAndRebuildsInPlace) {
  system.programDirectory = MG_SOURCE_DATA_DIR;  // the sample battery catalogue
  StartSim();
  main.SetVisible(true);
  frmMain* before = &main;
  int reloadsInside = -1;
  main.cmdDefaultValues.OnClick = [&] {
    CallHook(ctx.hooks.refreshMainForm, "refreshMainForm");
    for (int i = 0; i < 20; ++i) {  // a wait that pumps, as every wait does
      pump.ProcessEvents();
      pump.Sleep(50);
    }
    reloadsInside = session.Reloads();
  };
  main.txtBinFile.SetText("left over from before");
  main.cmdDefaultValues.Click();
  EXPECT_EQ(reloadsInside, 0);
  EXPECT_EQ(session.Reloads(), 0);

  pump.RunFor(20000);
  EXPECT_EQ(session.Reloads(), 1);
  EXPECT_EQ(&session.MainWindow(), before);
  EXPECT_TRUE(endCodes.empty());
  EXPECT_TRUE(main.Visible());
  EXPECT_EQ(main.txtBinFile.Text(), "") << "back at its design-time state";
  EXPECT_TRUE(main.cmdApply.OnClick) << "handlers installed anew";
  EXPECT_TRUE(main.cmbAccuType.OnClick);
  EXPECT_EQ(trayWindow.IconIndex(), 1);
  EXPECT_EQ(Picture(kPanelConnection), kPictureConnected) << "the load connected again";
}

TEST_F(SessionTest, RefreshOfAHiddenWindowOnlyShowsIt) {
  ASSERT_FALSE(main.Visible());
  CallHook(ctx.hooks.refreshMainForm, "refreshMainForm");
  pump.RunFor(100);
  EXPECT_TRUE(main.Visible());
  EXPECT_EQ(session.Reloads(), 0);
}

// An end asked for while the configuration is being read (a signal, the
// tray's Exit) stops the read after the exchange under way: no further
// command waits its five seconds on a closing port, and no message box
// holds the end up.
TEST_F(SessionTest, EndDuringConfigurationReadStopsWithinTheCurrentExchange) {
  ConnectTo("02.07");
  std::int64_t endedAt = -1;
  // The end arrives 200 ms into the read, as a posted event would.
  bool posted = false;
  main.timShowLedStatus.SetInterval(200);
  main.timShowLedStatus.OnTimer = [&] {
    if (posted) return;
    posted = true;
    endedAt = pump.NowMs();
    session.End();
  };
  main.timShowLedStatus.SetTimerEnabled(true);
  const bool read = ReadUpsConfiguration(ctx, false);
  const std::int64_t returnedAt = pump.NowMs();

  ASSERT_GE(endedAt, 0);
  EXPECT_FALSE(read);
  EXPECT_LT(returnedAt - endedAt, 1000);
  EXPECT_TRUE(dialogs.boxes.empty());
  EXPECT_EQ(endCodes, (std::vector<int>{0}));
  EXPECT_FALSE(link.IsOpen());
}

// The program never raises DTR: switched off at start-up, it stays off
// through a disconnect and every later connection.
TEST_F(SessionTest, DtrStaysOffAcrossReconnections) {
  StartSim();
  ConnectAtStartup(ctx);
  ASSERT_TRUE(link.IsOpen());
  EXPECT_FALSE(link.Dtr());
  DisconnectUps(ctx);
  ASSERT_TRUE(ConnectUps(ctx, false));
  EXPECT_FALSE(link.Dtr());
}

// act must throw MissingService, and its message must name what is missing.
template <class Act>
void ExpectMissing(const std::string& name, Act act) {
  try {
    act();
    ADD_FAILURE() << "passed without " << name;
  } catch (const MissingService& e) {
    EXPECT_NE(std::string(e.what()).find("'" + name + "'"), std::string::npos) << e.what();
  }
}

// Each required service left out of an otherwise complete description:
// the Session is not built, and the message names the service, whatever
// the build type.
TEST(SessionWiring, ADescriptionLackingARequiredServiceIsRefusedByName) {
  const std::pair<const char*, void (*)(SessionPlatform&)> cases[] = {
      {"pump", [](SessionPlatform& p) { p.pump = nullptr; }},
      {"serial", [](SessionPlatform& p) { p.serial = nullptr; }},
      {"dialogs", [](SessionPlatform& p) { p.dialogs = nullptr; }},
      {"fileDialogs", [](SessionPlatform& p) { p.fileDialogs = nullptr; }},
      {"system", [](SessionPlatform& p) { p.system = nullptr; }},
      {"tray", [](SessionPlatform& p) { p.tray = nullptr; }},
      {"strings", [](SessionPlatform& p) { p.strings = nullptr; }},
      {"profile", [](SessionPlatform& p) { p.profile = nullptr; }},
      {"services", [](SessionPlatform& p) { p.services = nullptr; }},
      {"openRegistry", [](SessionPlatform& p) { p.openRegistry = nullptr; }},
      {"endProcess", [](SessionPlatform& p) { p.endProcess = nullptr; }},
      {"shutdown", [](SessionPlatform& p) { p.shutdown = nullptr; }},
      {"processes", [](SessionPlatform& p) { p.processes = nullptr; }},
  };
  VirtualPump pump;
  LoopbackSerial link(pump);
  MemoryLanguageStrings strings;
  for (const auto& [name, drop] : cases) {
    SCOPED_TRACE(name);
    FakeFrontEnd front;
    SessionPlatform platform = FakePlatform(front, pump, link, strings);
    drop(platform);
    ExpectMissing(name, [&] { Session session(std::move(platform)); });
  }
  // The optional ones may be left out.
  FakeFrontEnd front;
  SessionPlatform platform = FakePlatform(front, pump, link, strings);
  platform.instance = nullptr;
  platform.autostart = nullptr;
  platform.notifications = nullptr;
  platform.centerForm = nullptr;
  platform.makeTopmost = nullptr;
  platform.showMessageWindow = nullptr;
  EXPECT_NO_THROW(Session session(std::move(platform)));
}

// A Session's context with one hook or one lower layer's interface taken
// away fails the construction's check, which names it.
TEST(SessionWiring, EveryHookAndInterfaceBindingIsCheckedByName) {
  using Drop = void (*)(AppContext&);
  const std::pair<const char*, Drop> cases[] = {
      {"connectionEvents", [](AppContext& c) { c.connectionEvents = nullptr; }},
      {"settingValues", [](AppContext& c) { c.link.settingValues = nullptr; }},
      {"mirror", [](AppContext& c) { c.mirror = nullptr; }},
      {"upgradeEvents", [](AppContext& c) { c.upgradeEvents = nullptr; }},
      {"settingsEvents", [](AppContext& c) { c.settingsEvents = nullptr; }},
      {"monitorEvents", [](AppContext& c) { c.monitorEvents = nullptr; }},
      {"hook openServices", [](AppContext& c) { c.hooks.openServices = nullptr; }},
      {"hook loadMainWindow", [](AppContext& c) { c.hooks.loadMainWindow = nullptr; }},
      {"hook unloadMainWindow", [](AppContext& c) { c.hooks.unloadMainWindow = nullptr; }},
      {"hook endProcess", [](AppContext& c) { c.hooks.endProcess = nullptr; }},
      {"hook centerForm", [](AppContext& c) { c.hooks.centerForm = nullptr; }},
      {"hook makeTopmost", [](AppContext& c) { c.hooks.makeTopmost = nullptr; }},
      {"hook readBatteryStatus", [](AppContext& c) { c.hooks.readBatteryStatus = nullptr; }},
      {"hook readResetBatteryStatus", [](AppContext& c) { c.hooks.readResetBatteryStatus = nullptr; }},
      {"hook checkPowerFailLine", [](AppContext& c) { c.hooks.checkPowerFailLine = nullptr; }},
      {"hook checkCriticalAlarmLine", [](AppContext& c) { c.hooks.checkCriticalAlarmLine = nullptr; }},
      {"hook serviceWasRunning", [](AppContext& c) { c.hooks.serviceWasRunning = nullptr; }},
      {"hook serviceHandover", [](AppContext& c) { c.hooks.serviceHandover = nullptr; }},
      {"hook checkInputValid", [](AppContext& c) { c.hooks.checkInputValid = nullptr; }},
      {"hook refreshMainForm", [](AppContext& c) { c.hooks.refreshMainForm = nullptr; }},
      {"hook announceShutdownToSecondaries",
       [](AppContext& c) { c.hooks.announceShutdownToSecondaries = nullptr; }},
      {"hook upsStatusChanged", [](AppContext& c) { c.hooks.upsStatusChanged = nullptr; }},
      {"hook showMessageWindow", [](AppContext& c) { c.hooks.showMessageWindow = nullptr; }},
  };
  VirtualPump pump;
  LoopbackSerial link(pump);
  MemoryLanguageStrings strings;
  for (const auto& [name, drop] : cases) {
    SCOPED_TRACE(name);
    FakeFrontEnd front;
    Session session(FakePlatform(front, pump, link, strings));
    ASSERT_NO_THROW(CheckWiring(session.Context()));
    drop(session.Context());
    ExpectMissing(name, [&] { CheckWiring(session.Context()); });
  }
}

TEST(SessionWiring, MissingHookStopsTheRun) {
  std::function<void()> empty;
  EXPECT_DEATH(CallHook(empty, "nothing"), "missing wiring: nothing");
}

TEST(SessionWiring, CommControlLeavesNoHandlerBehind) {
  VirtualPump pump;
  LoopbackSerial link(pump);
  ASSERT_TRUE(link.Open("COM1").ok());
  int events = 0;
  {
    CommControl comm("MSComm1");
    comm.OnComm = [&](CommEvent) { ++events; };
    comm.Bind(&link);
    link.SetCts(false);
    pump.RunFor(10);
    EXPECT_EQ(events, 1);
  }
  link.SetCts(true);  // the control is gone: nothing may be called
  pump.RunFor(10);
  EXPECT_EQ(events, 1);
  EXPECT_FALSE(link.HasCommEventHandler());
}

// Two runs in one process, each on its own description: the password
// accepted in one unlocks nothing in the other, each shows its own
// language at the same time, each acts on its own command line, and the end
// of one does not count as the end of the other.
TEST(SessionState, TwoSessionsInOneProcessShareNothing) {
  VirtualPump pump;
  FileLanguageStrings tables;
  LoopbackSerial linkA(pump), linkB(pump);
  FakeFrontEnd frontA, frontB;
  frontA.system.programDirectory = frontB.system.programDirectory = MG_SOURCE_DATA_DIR;
  SessionPlatform platformA = FakePlatform(frontA, pump, linkA, tables);
  SessionPlatform platformB = FakePlatform(frontB, pump, linkB, tables);
  platformA.commandLine = "/DONOTHING";
  platformB.commandLine = "/?";
  Session a(std::move(platformA));
  auto b = std::make_unique<Session>(std::move(platformB));
  AppContext& ca = a.Context();
  AppContext& cb = b->Context();
  cb.texts.languageFile = "\\languageGER.dll";
  MemoryRegistry storeA, storeB;
  ca.registry = &storeA;
  cb.registry = &storeB;
  for (MemoryRegistry* store : {&storeA, &storeB}) {
    SaveRegistryValue(*store, kHkeyLocalMachine, kConfigurationKey, kSecurityPasswordValue, kRegSz,
                      MakePasswordVerifier("pw", PasswordCost::kCheapest));
  }

  EXPECT_EQ(a.Start(), StartOutcome::kEnded);
  EXPECT_TRUE(frontA.dialogs.boxes.empty()) << "nothing to do, nothing shown";
  EXPECT_EQ(b->Start(), StartOutcome::kEnded);
  EXPECT_EQ(frontB.dialogs.boxes.size(), 1u) << "the help of /?";

  frmEnterPassword& askA = a.Security().enterPassword;
  frmEnterPassword& askB = b->Security().enterPassword;
  askA.Show();
  askB.Show();
  const std::string english = LanguageString(ca.texts, 780);
  const std::string german = LanguageString(cb.texts, 780);
  EXPECT_FALSE(english.empty());
  EXPECT_NE(english, german);
  EXPECT_EQ(askA.caption, english);
  EXPECT_EQ(askB.caption, german);

  askA.txtEnterPassword.SetText("pw");
  askA.cmdOK.Click();
  EXPECT_TRUE(ca.security.passwordAccepted);
  EXPECT_FALSE(cb.security.passwordAccepted);
  askB.txtEnterPassword.SetText("wrong");
  askB.cmdOK.Click();
  EXPECT_FALSE(cb.security.passwordAccepted);
  EXPECT_TRUE(ca.security.passwordAccepted);
  ASSERT_EQ(frontB.dialogs.boxes.size(), 2u);
  EXPECT_EQ(frontB.dialogs.Last().text, LanguageString(cb.texts, 1063));
  EXPECT_TRUE(frontA.dialogs.boxes.empty());

  a.End();
  b->End();
  EXPECT_EQ(frontA.endCodes, std::vector<int>{0});
  EXPECT_EQ(frontB.endCodes, std::vector<int>{0}) << "the other run has ended, not this one";

  // Texts fetched by id alone come from the newest run, and from the one
  // before again once it is gone.
  EXPECT_EQ(TextsInUse(), &cb.texts);
  b.reset();
  EXPECT_EQ(TextsInUse(), &ca.texts);
  EXPECT_EQ(LanguageString(780), english);
}

}  // namespace
}  // namespace mg::test
