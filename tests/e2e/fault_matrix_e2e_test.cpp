// Every exchange with the UPS against every fault the simulator program
// can show, over a real pseudo-terminal: the exchange ends in its message
// and state within its waits, never hangs, and never leaves a setting that
// is neither the old value nor the one sent. The protocol code runs in the
// test process (PosixSerialLink, real time); a few rows run the whole
// program instead.
//
// Rows are generated: each exchange is crossed with each fault that
// applies to it, and the expected outcome of every pair comes from one line
// of its table (kExpected for the configuration exchanges, kBatteryExpected,
// kUpgradeExpected, kMonitoringExpected for the rest).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "configuration/battery_catalogue.h"
#include "configuration/read_configuration.h"
#include "configuration/write_configuration.h"
#include "firmware/firmware_image.h"
#include "firmware/upgrade_protocol.h"
#include "platform/linux/sqlite_registry.h"
#include "protocol/battery_status.h"
#include "settings/registry_store.h"
#include "settings/settings_records.h"
#include "tests/e2e/child_process.h"
#include "tests/e2e/network_sim.h"
#include "tests/e2e/pty_rig.h"
#include "tests/firmware/firmware_fixture.h"

namespace mg::test {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

enum class Exchange {
  Connect,
  Read,
  Write,
  BatteryStatus,  // "#BCR?"
  ResetRequest,   // "#RHDM"
  ResetBattery,   // "#RBS=OFF", then "#RHDM" again
  Upgrade,        // the firmware transfer
  CriticalLine,   // monitoring: CD and the critical alarm countdown
  MainsLine,      // monitoring: CTS and the power-failure notices
};
enum class Fault { Silent, Slow, Short, Long, Garbled, Disappears, Refuses, ResendStorm, Flapping };

const char* Name(Exchange e) {
  switch (e) {
    case Exchange::Connect: return "Connect";
    case Exchange::Read: return "Read";
    case Exchange::Write: return "WriteVerified";
    case Exchange::BatteryStatus: return "BatteryStatus";
    case Exchange::ResetRequest: return "ResetRequest";
    case Exchange::ResetBattery: return "ResetBattery";
    case Exchange::Upgrade: return "Upgrade";
    case Exchange::CriticalLine: return "CriticalLine";
    case Exchange::MainsLine: return "MainsLine";
  }
  return "?";
}
const char* Name(Fault f) {
  switch (f) {
    case Fault::Silent: return "Silent";
    case Fault::Slow: return "SlowBeyondTheWait";
    case Fault::Short: return "ShortReply";
    case Fault::Long: return "LongReply";
    case Fault::Garbled: return "Garbled";
    case Fault::Disappears: return "DisappearsMidExchange";
    case Fault::Refuses: return "RefusesASetting";
    case Fault::ResendStorm: return "ResendStorm";
    case Fault::Flapping: return "Flapping";
  }
  return "?";
}

bool IsBatteryExchange(Exchange e) {
  return e == Exchange::BatteryStatus || e == Exchange::ResetRequest || e == Exchange::ResetBattery;
}

// The command each exchange's faults aim at: the connection's every
// command; the read's first block; the write's first setting; a battery
// query's own command; the reset's "#RBS=OFF" (its read-back passes).
// Commands before it (connection, read) pass unharmed.
const char* Target(Exchange e) {
  switch (e) {
    case Exchange::Connect: return "";
    case Exchange::Read: return "#READ";
    case Exchange::Write: return "#TWL";
    case Exchange::BatteryStatus: return "#BCR";
    case Exchange::ResetRequest: return "#RHDM";
    case Exchange::ResetBattery: return "#RBS";
    default: return "";
  }
}

// Commands the simulator has answered when the exchange under test sends
// its first command: none for the connection; the connection (probe, old
// read, identity) for the read; connection, read (probe, identity, both
// blocks) and the apply step's own connection (probe, old read) for the
// write.
int CommandsBefore(Exchange e) {
  switch (e) {
    case Exchange::Connect: return 0;
    // The first connection: probe, read, identity, then the two battery
    // status queries.
    case Exchange::Read: return 5;
    case Exchange::Write: return 11;
    // The set-up connection without its battery queries: probe, read,
    // identity.
    default: return 3;
  }
}

// The simulator's options for a fault on the exchange.
std::vector<std::string> FaultArgs(Exchange e, Fault f) {
  const std::string target = Target(e);
  const std::string at = target.empty() ? "" : "@" + target;
  switch (f) {
    case Fault::Silent:
      return target.empty() ? std::vector<std::string>{"--silent"}
                            : std::vector<std::string>{"--silent-only", target};
    case Fault::Slow: return {"--delay", "6000" + at};  // beyond the 5000 ms wait
    case Fault::Short: return {"--short", "4" + at};
    case Fault::Long: return {"--long", "7" + at};
    case Fault::Garbled:
      return target.empty() ? std::vector<std::string>{"--garble"}
                            : std::vector<std::string>{"--garble-only", target};
    case Fault::Disappears:
      // Goes away after 10 reply bytes: at the exchange's second command,
      // or at a battery query's (or the reset's) own one.
      return {"--disappear-at",
              std::to_string(CommandsBefore(e) + (IsBatteryExchange(e) ? 1 : 2)) + ":10"};
    case Fault::Refuses: return {"--refuse", "TWL"};
    default: return {};
  }
}

// What an exchange ends in.
struct Outcome {
  bool result;             // ConnectUps / ReadUpsConfiguration; the write: true
  std::vector<int> boxes;  // first language id of each message box, in order
  int picture;             // connection panel picture: 2 connected, 1 not
  int maxSeconds;          // the waits it may spend, with room for a busy machine
};

struct Expected {
  Exchange exchange;
  Fault fault;
  Outcome outcome;
};

// 1001 no UPS on the port (the checklist follows); 1002 configuration not
// read; 1003 configuration not written; 1005 the time-warning level the
// UPS kept differs from the one sent. A fault on a setting's answer stops
// the write there (1003); the UPS has taken that setting all the same, and
// the read-back compares only what the write sent, so nothing else shows.
const Expected kExpected[] = {
    {Exchange::Connect, Fault::Silent, {false, {1001}, 1, 10}},
    {Exchange::Connect, Fault::Slow, {false, {1001}, 1, 10}},
    {Exchange::Connect, Fault::Short, {false, {1001}, 1, 15}},
    {Exchange::Connect, Fault::Long, {true, {}, 2, 10}},
    {Exchange::Connect, Fault::Garbled, {false, {1001}, 1, 10}},
    {Exchange::Connect, Fault::Disappears, {false, {1001}, 1, 15}},
    {Exchange::Read, Fault::Silent, {false, {1002}, 1, 15}},
    {Exchange::Read, Fault::Slow, {false, {1002}, 1, 15}},
    {Exchange::Read, Fault::Short, {false, {1002}, 1, 15}},
    {Exchange::Read, Fault::Long, {true, {}, 2, 15}},
    {Exchange::Read, Fault::Garbled, {false, {1002}, 1, 15}},
    {Exchange::Read, Fault::Disappears, {false, {1002}, 1, 15}},
    {Exchange::Write, Fault::Silent, {true, {1003}, 2, 40}},
    {Exchange::Write, Fault::Slow, {true, {1003}, 2, 40}},
    {Exchange::Write, Fault::Short, {true, {1003}, 2, 40}},
    {Exchange::Write, Fault::Long, {true, {}, 2, 40}},
    {Exchange::Write, Fault::Garbled, {true, {}, 2, 40}},
    // Gone after the first setting: the read-back's probe goes unanswered,
    // which a read takes as "no UPS, nothing to read" without a message and
    // without closing the port, so the panel still shows the connection.
    {Exchange::Write, Fault::Disappears, {true, {1003}, 2, 40}},
    {Exchange::Write, Fault::Refuses, {true, {1005}, 2, 40}},
};

struct Row {
  Exchange exchange;
  Fault fault;
};
void PrintTo(const Row& r, std::ostream* os) { *os << Name(r.exchange) << " x " << Name(r.fault); }

std::vector<Row> AllRows() {
  std::vector<Row> rows;
  for (Exchange e : {Exchange::Connect, Exchange::Read, Exchange::Write}) {
    for (Fault f : {Fault::Silent, Fault::Slow, Fault::Short, Fault::Long, Fault::Garbled,
                    Fault::Disappears, Fault::Refuses}) {
      // Only a setting can be refused.
      if (f == Fault::Refuses && e != Exchange::Write) continue;
      rows.push_back({e, f});
    }
  }
  return rows;
}

const Outcome* ExpectedFor(const Row& r) {
  for (const Expected& x : kExpected)
    if (x.exchange == r.exchange && x.fault == r.fault) return &x.outcome;
  return nullptr;
}

// The values the simulator kept, from its log ("set TWL = 75").
std::map<std::string, int> KeptSettings(const std::string& log) {
  std::map<std::string, int> kept;
  const std::regex set(": set ([A-Z]{3}) = (-?[0-9]+)");
  for (std::sregex_iterator it(log.begin(), log.end(), set), end; it != end; ++it)
    kept[(*it)[1]] = std::stoi((*it)[2]);
  return kept;
}

// A battery type that fits the simulator's default battery values, so the
// read selects it and the write sends the whole battery group.
BatteryType FittingBattery() {
  BatteryType b;
  b.BatteryName = "lead";
  b.LoadCurrentLow = 500;
  b.LoadCurrentHigh = 3000;
  b.ChargeTempLow = 0;
  b.ChargeTempHigh = 45;
  b.ChangeBatteryAge = 48;
  b.ChargeCountDown = "OFF";
  b.RemainCurrentLow = "OFF";
  b.RemainCurrentHigh = "OFF";
  return b;
}

struct TimeTexts3 {
  std::string twl, sdt, pot;
  bool operator==(const TimeTexts3&) const = default;
};
TimeTexts3 Times(const frmMain& w) {
  return {w.txtTWLMin.Text() + ":" + w.txtTWLSec.Text(), w.txtSDTMin.Text() + ":" + w.txtSDTSec.Text(),
          w.txtPOTMin.Text() + ":" + w.txtPOTSec.Text()};
}

class FaultMatrix : public ::testing::TestWithParam<Row> {};

TEST_P(FaultMatrix, EndsInItsMessageAndStateWithinItsWaits) {
  if (std::string(MG_SIM_PATH).empty()) GTEST_SKIP() << "simulator not built";
  const Row row = GetParam();
  const Outcome* want = ExpectedFor(row);
  ASSERT_NE(want, nullptr) << "no expected outcome for this row in kExpected";

  const TempRoot temp("mg-fault-matrix");
  ASSERT_FALSE(temp.Path().empty());
  const fs::path log = temp.Path() / "sim.log";
  std::vector<std::string> args{"--root", temp.Path().string(), "--port", "COM1", "--log",
                                log.string()};
  for (const std::string& a : FaultArgs(row.exchange, row.fault)) args.push_back(a);
  ChildProcess sim;
  ASSERT_TRUE(sim.Start(MG_SIM_PATH, args));
  ASSERT_TRUE(sim.WaitFor("\n", 5000)) << "the simulator printed no device";

  PtyRig rig(temp.Path().string());
  rig.catalogue.BatteryTable = {FittingBattery()};
  rig.catalogue.NrOfEntries = 1;
  FillAccuTypeList(rig.catalogue, rig.main.cmbAccuType, nullptr);

  // The exchanges before the one under test run unharmed. A machine under
  // heavy load can let the probe's 100 ms pass before the simulator is
  // scheduled; that is not the fault under test, so the set-up connection
  // gets a few tries.
  if (row.exchange != Exchange::Connect) {
    bool connected = false;
    for (int attempt = 0; attempt < 5 && !connected; ++attempt) connected = ConnectUps(rig.ctx, false);
    ASSERT_TRUE(connected);
  }
  TimeTexts3 before, edited;
  if (row.exchange == Exchange::Write) {
    ASSERT_TRUE(ReadUpsConfiguration(rig.ctx, false));
    ASSERT_EQ(rig.main.cmbAccuType.ListIndex(), 0) << "the battery type fits";
    before = Times(rig.main);
    rig.main.chkTWL.SetValue(1);
    rig.main.txtTWLMin.SetText("1");
    rig.main.txtTWLSec.SetText("15");
    rig.main.chkSDT.SetValue(1);
    rig.main.txtSDTMin.SetText("6");
    rig.main.txtSDTSec.SetText("0");
    rig.main.chkPOT.SetValue(1);
    rig.main.txtPOTMin.SetText("3");
    rig.main.txtPOTSec.SetText("0");
    edited = Times(rig.main);
  }
  ASSERT_TRUE(rig.dialogs.boxes.empty());

  const auto start = Clock::now();
  bool result = true;
  switch (row.exchange) {
    case Exchange::Connect: result = ConnectUps(rig.ctx, true); break;
    case Exchange::Read: result = ReadUpsConfiguration(rig.ctx, false); break;
    case Exchange::Write: ApplyConfigurationToUps(rig.ctx); break;
    default: ADD_FAILURE() << "not a configuration exchange"; break;
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();

  EXPECT_EQ(result, want->result);
  EXPECT_EQ(rig.BoxIds(), want->boxes);
  EXPECT_EQ(rig.main.stbStatusBar.PanelAt(kPanelConnection).picture, want->picture);
  EXPECT_LE(seconds, want->maxSeconds) << "the exchange outlasted its waits";
  EXPECT_EQ(rig.main.MousePointer(), kPointerDefault);

  if (row.exchange == Exchange::Write) {
    // Every setting the UPS kept is the value the program sent; what the
    // window shows after the read-back is the old or the new value.
    const std::map<std::string, std::int32_t> sent = {
        {"TWL", rig.params.TWL}, {"SDT", rig.params.SDT}, {"POT", rig.params.POT},
        {"CTL", rig.params.CTL}, {"CTH", rig.params.CTH}, {"AGE", rig.params.AGE}};
    for (const auto& [keyword, value] : KeptSettings(ReadText(log))) {
      const auto it = sent.find(keyword);
      if (it != sent.end()) {
        EXPECT_EQ(value, it->second) << keyword;
      }
    }
    if (want->picture == 2) {
      const TimeTexts3 after = Times(rig.main);
      EXPECT_TRUE(after.twl == before.twl || after.twl == edited.twl) << after.twl;
      EXPECT_TRUE(after.sdt == before.sdt || after.sdt == edited.sdt) << after.sdt;
      EXPECT_TRUE(after.pot == before.pot || after.pot == edited.pot) << after.pot;
    }
  }
  DisconnectUps(rig.ctx);
  EXPECT_EQ(sim.Stop(), 0) << "the simulator survived the exchange";
}

INSTANTIATE_TEST_SUITE_P(Rows, FaultMatrix, ::testing::ValuesIn(AllRows()),
                         [](const auto& info) {
                           return std::string(Name(info.param.exchange)) + "_" +
                                  Name(info.param.fault);
                         });

// The whole program at start-up against a faulty UPS: it shows the failed
// connection, keeps running (no crash, no hang) and ends in order.
struct ProgramRow {
  const char* name;
  std::vector<std::string> fault;
};

class FaultMatrixProgram : public ::testing::TestWithParam<ProgramRow> {};

TEST_P(FaultMatrixProgram, ShowsNoConnectionAndKeepsRunning) {
  if (std::string(MG_APP_PATH).empty() || std::string(MG_SIM_PATH).empty()) {
    GTEST_SKIP() << "program or simulator not built";
  }
  const TempRoot temp("mg-fault-program");
  ASSERT_FALSE(temp.Path().empty());
  const fs::path& root = temp.Path();
  std::vector<std::string> args{"--root", root.string(), "--port", "COM1", "--log",
                                (root / "sim.log").string()};
  for (const std::string& a : GetParam().fault) args.push_back(a);
  ChildProcess sim;
  ASSERT_TRUE(sim.Start(MG_SIM_PATH, args));
  ASSERT_TRUE(sim.WaitFor("\n", 5000));

  ChildProcess app;
  ASSERT_TRUE(app.Start(MG_APP_PATH, {},
                        {"MAINSGUARD_ROOT=" + root.string(),
                         "XDG_CONFIG_HOME=" + (root / "config").string(), "MAINSGUARD_VERBOSE=1",
                         "QT_QPA_PLATFORM=offscreen"}));
  // The start-up connection (no messages) fails and says so.
  EXPECT_TRUE(app.WaitFor("status: No connection to the UPS | picture 1 ", 20000)) << app.Seen();
  EXPECT_EQ(app.Seen().find("| picture 2 "), std::string::npos) << app.Seen();
  EXPECT_EQ(app.Stop(), 0) << "the program ends in order";
  EXPECT_EQ(sim.Stop(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, FaultMatrixProgram,
    ::testing::Values(ProgramRow{"Silent", {"--silent"}}, ProgramRow{"Garbled", {"--garble"}},
                      ProgramRow{"DisappearsAfterTheProbe", {"--disappear-at", "2:5"}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// The battery status queries and the reset, each alone on a connection made
// without them (so the fault meets the query itself, not the connection's
// own queries).

// What the simulator's battery reports: STAT 1 (a battery message), the
// two currents, and a reset request with RBS 2.
const std::vector<std::string> kBatteryValues = {"--set", "STAT=1",  "--set", "CMIN=12",
                                                 "--set", "CMAX=95", "--set", "RBS=2"};
// What the store holds before the exchange: a query that wrote nothing is
// told apart from one that wrote.
constexpr const char* kStoredBefore = "77";

// What the exchange leaves in the store.
enum class Stored {
  Kept,       // every value as before
  UpsValues,  // what the UPS reports now (after a reset: RBS 0)
  Zeros,      // a reply without its keywords reads as 0 in every field
};

struct BatteryOutcome {
  int result;                         // the query's result; the reset has none (-1)
  std::vector<std::string> messages;  // message windows, in order
  Stored stored;
  bool button;                        // cmdResetBatteryStatus visible afterwards
  int maxSeconds;
};

struct BatteryExpected {
  Exchange exchange;
  Fault fault;
  BatteryOutcome outcome;
};

// 1 unanswered: nothing written, nothing shown, the button as it was (the
// status query leaves it hidden; the reset starts with it shown, as the
// request put it there). 2 evaluated: STAT 1 shows 708 + 709, RBS 2 shows
// 712 + 709 and the button. A reply of the right length is evaluated
// whatever it holds: a garbled one has no keyword and no digit, so every
// field reads 0 (no message; RBS 0 hides the button). An unanswered reset
// is not read back; an answered one is, and finds the request gone.
// Bounds: one 5000 ms reply wait (the reset: two, and its 1000 ms pause),
// with room for a busy machine.
const BatteryExpected kBatteryExpected[] = {
    {Exchange::BatteryStatus, Fault::Silent, {1, {}, Stored::Kept, false, 8}},
    {Exchange::BatteryStatus, Fault::Slow, {1, {}, Stored::Kept, false, 8}},
    {Exchange::BatteryStatus, Fault::Short, {1, {}, Stored::Kept, false, 8}},
    {Exchange::BatteryStatus, Fault::Long, {2, {"[708] [709]"}, Stored::UpsValues, false, 8}},
    {Exchange::BatteryStatus, Fault::Garbled, {2, {}, Stored::Zeros, false, 8}},
    {Exchange::BatteryStatus, Fault::Disappears, {1, {}, Stored::Kept, false, 8}},
    {Exchange::ResetRequest, Fault::Silent, {1, {}, Stored::Kept, false, 8}},
    {Exchange::ResetRequest, Fault::Slow, {1, {}, Stored::Kept, false, 8}},
    {Exchange::ResetRequest, Fault::Short, {1, {}, Stored::Kept, false, 8}},
    {Exchange::ResetRequest, Fault::Long, {2, {"[712] [709]"}, Stored::UpsValues, true, 8}},
    {Exchange::ResetRequest, Fault::Garbled, {2, {}, Stored::Zeros, false, 8}},
    {Exchange::ResetRequest, Fault::Disappears, {1, {}, Stored::Kept, false, 8}},
    {Exchange::ResetBattery, Fault::Silent, {-1, {}, Stored::Kept, true, 8}},
    {Exchange::ResetBattery, Fault::Slow, {-1, {}, Stored::Kept, true, 8}},
    {Exchange::ResetBattery, Fault::Short, {-1, {}, Stored::Kept, true, 8}},
    {Exchange::ResetBattery, Fault::Long, {-1, {}, Stored::UpsValues, false, 10}},
    {Exchange::ResetBattery, Fault::Garbled, {-1, {}, Stored::UpsValues, false, 10}},
    {Exchange::ResetBattery, Fault::Disappears, {-1, {}, Stored::Kept, true, 8}},
};

std::vector<Row> BatteryRows() {
  std::vector<Row> rows;
  for (Exchange e : {Exchange::BatteryStatus, Exchange::ResetRequest, Exchange::ResetBattery})
    for (Fault f : {Fault::Silent, Fault::Slow, Fault::Short, Fault::Long, Fault::Garbled,
                    Fault::Disappears})
      rows.push_back({e, f});
  return rows;
}

// The store values each exchange writes, as the UPS of kBatteryValues
// reports them.
std::map<std::string, std::string> UpsStoreValues(Exchange e) {
  if (e == Exchange::BatteryStatus)
    return {{"upsBatterySTAT", "1"}, {"upsBatteryCMIN", "12"}, {"upsBatteryCMAX", "95"}};
  return {{"upsResetBatteryStatus", e == Exchange::ResetRequest ? "2" : "0"}};
}

class FaultMatrixBattery : public ::testing::TestWithParam<Row> {};

TEST_P(FaultMatrixBattery, EndsInItsMessageAndStateWithinItsWaits) {
  if (std::string(MG_SIM_PATH).empty()) GTEST_SKIP() << "simulator not built";
  const Row row = GetParam();
  const BatteryExpected* want = nullptr;
  for (const BatteryExpected& x : kBatteryExpected)
    if (x.exchange == row.exchange && x.fault == row.fault) want = &x;
  ASSERT_NE(want, nullptr) << "no expected outcome for this row in kBatteryExpected";

  const TempRoot temp("mg-fault-battery");
  ASSERT_FALSE(temp.Path().empty());
  const fs::path log = temp.Path() / "sim.log";
  std::vector<std::string> args{"--root", temp.Path().string(), "--port", "COM1", "--log",
                                log.string()};
  args.insert(args.end(), kBatteryValues.begin(), kBatteryValues.end());
  for (const std::string& a : FaultArgs(row.exchange, row.fault)) args.push_back(a);
  ChildProcess sim;
  ASSERT_TRUE(sim.Start(MG_SIM_PATH, args));
  ASSERT_TRUE(sim.WaitFor("\n", 5000)) << "the simulator printed no device";

  PtyRig rig(temp.Path().string());
  {
    auto status = rig.ctx.hooks.readBatteryStatus;
    auto request = rig.ctx.hooks.readResetBatteryStatus;
    rig.ctx.hooks.readBatteryStatus = [](bool) { return 0; };
    rig.ctx.hooks.readResetBatteryStatus = [](bool) { return 0; };
    bool connected = false;
    for (int attempt = 0; attempt < 5 && !connected; ++attempt) connected = ConnectUps(rig.ctx, false);
    rig.ctx.hooks.readBatteryStatus = status;
    rig.ctx.hooks.readResetBatteryStatus = request;
    ASSERT_TRUE(connected);
  }
  const std::map<std::string, std::string> ups = UpsStoreValues(row.exchange);
  for (const auto& [name, value] : ups) {
    SaveRegistryValue(rig.registry, kHkeyLocalMachine, g_registryKey, name, kRegSz,
                      StoreValue{std::string(kStoredBefore)});
  }
  rig.main.cmdResetBatteryStatus.SetVisible(row.exchange == Exchange::ResetBattery);
  ASSERT_TRUE(rig.front.messages.empty());

  const auto start = Clock::now();
  int result = -1;
  switch (row.exchange) {
    case Exchange::BatteryStatus: result = ReadBatteryStatus(rig.ctx, true); break;
    case Exchange::ResetRequest: result = ReadResetBatteryStatus(rig.ctx, true); break;
    default: cmdResetBatteryStatus_Click(rig.ctx); break;
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();

  EXPECT_EQ(result, want->outcome.result);
  EXPECT_EQ(rig.front.messages, want->outcome.messages);
  EXPECT_TRUE(rig.dialogs.boxes.empty()) << "the queries show no message box";
  EXPECT_EQ(rig.main.cmdResetBatteryStatus.Visible(), want->outcome.button);
  EXPECT_TRUE(rig.main.cmdResetBatteryStatus.Enabled());
  EXPECT_EQ(rig.main.stbStatusBar.PanelAt(kPanelStatusText).text, "[1107]");
  EXPECT_LE(seconds, want->outcome.maxSeconds) << "the exchange outlasted its waits";
  // All of the reply's values or none of them.
  for (const auto& [name, value] : ups) {
    const std::string stored =
        ReadRegistryValue(rig.registry, kHkeyLocalMachine, g_registryKey, name);
    switch (want->outcome.stored) {
      case Stored::Kept: EXPECT_EQ(stored, kStoredBefore) << name; break;
      case Stored::UpsValues: EXPECT_EQ(stored, value) << name; break;
      case Stored::Zeros: EXPECT_EQ(stored, "0") << name; break;
    }
  }
  DisconnectUps(rig.ctx);
  EXPECT_EQ(sim.Stop(), 0) << "the simulator survived the exchange";
}

INSTANTIATE_TEST_SUITE_P(Rows, FaultMatrixBattery, ::testing::ValuesIn(BatteryRows()),
                         [](const auto& info) {
                           return std::string(Name(info.param.exchange)) + "_" +
                                  Name(info.param.fault);
                         });

// ---------------------------------------------------------------------------
// The firmware transfer. The UPS runs 02.00 and would come back as 02.07
// from a complete image; the faults hit the start request or block 3.

constexpr int kFaultBlock = 3;

// Where the UPS is when the program is done with it, from the "@nwst#"
// that every ending sends.
enum class UpsAfter {
  OldFirmware,  // no block taken: it restarts on the firmware it had
  BootLoader,   // part of an image taken: it stays in its boot loader
  Gone,         // it went away; the restart request is not heard
};

struct UpgradeOutcomeRow {
  UpgradeOutcome outcome;
  std::vector<std::string> boxes;  // message box texts, in order
  int arrivals;                    // times block 3 reached the UPS
  UpsAfter after;
  int maxSeconds;
};

struct UpgradeExpected {
  Fault fault;
  UpgradeOutcomeRow outcome;
};

// A start request answered too late or garbled: no "sendit" among the four
// answers, 1050. A block never answered: sent again four times, then 1054
// with its index. The same for a UPS gone in the middle of a block's echo,
// whose block the program cannot get through again. A UPS that asks for
// the same block again and again: every fourth time the user is asked
// (1052); Retry sends the block four more times, Cancel ends. No block
// after the faulty one is ever sent.
// Bounds: the connection, the 2000 ms pause after "#upgr", then the
// answers of 1200 ms each (a silent block: four times echo and one more
// answer, then echo and four more; the start: echo and four more) and the
// closing step's two 1000 ms pauses and its echo.
const UpgradeExpected kUpgradeExpected[] = {
    {Fault::Silent, {UpgradeOutcome::NoAnswer, {"[1054] 3"}, 5, UpsAfter::BootLoader, 30}},
    {Fault::Slow, {UpgradeOutcome::NoStart, {"[1050]"}, 0, UpsAfter::OldFirmware, 20}},
    {Fault::Garbled, {UpgradeOutcome::NoStart, {"[1050]"}, 0, UpsAfter::OldFirmware, 20}},
    {Fault::Disappears, {UpgradeOutcome::NoAnswer, {"[1054] 3"}, 1, UpsAfter::Gone, 30}},
    {Fault::ResendStorm,
     {UpgradeOutcome::Refused, {"[1052]", "[1052]"}, 8, UpsAfter::BootLoader, 30}},
};

std::vector<std::string> UpgradeFaultArgs(Fault f) {
  const std::string k = std::to_string(kFaultBlock);
  switch (f) {
    // The start request's answer comes after all four answers were awaited
    // (1200 ms each, with the echo's).
    case Fault::Slow: return {"--delay", "9000@@uprd#"};
    case Fault::Garbled: return {"--garble-only", "@uprd#"};
    case Fault::Silent: return {"--silent-at", k + ":-1"};
    case Fault::Disappears: return {"--disappear-at-block", k + ":20"};
    case Fault::ResendStorm: return {"--resend-at", k + ":-1"};
    default: return {};
  }
}

class FaultMatrixUpgrade : public ::testing::TestWithParam<Fault> {};

TEST_P(FaultMatrixUpgrade, EndsInItsMessageWithTheUpsWhereItShouldBe) {
  if (std::string(MG_SIM_PATH).empty()) GTEST_SKIP() << "simulator not built";
  const Fault fault = GetParam();
  const UpgradeOutcomeRow* want = nullptr;
  for (const UpgradeExpected& x : kUpgradeExpected)
    if (x.fault == fault) want = &x.outcome;
  ASSERT_NE(want, nullptr) << "no expected outcome for this row in kUpgradeExpected";

  const TempRoot temp("mg-fault-upgrade");
  ASSERT_FALSE(temp.Path().empty());
  const fs::path log = temp.Path() / "sim.log";
  std::vector<std::string> args{"--root",     temp.Path().string(), "--port", "COM1",
                                "--log",      log.string(),         "--full-speed",
                                "--firmware", "02.00",              "--upgrade-to", "02.07"};
  for (const std::string& a : UpgradeFaultArgs(fault)) args.push_back(a);
  ChildProcess sim;
  ASSERT_TRUE(sim.Start(MG_SIM_PATH, args));
  ASSERT_TRUE(sim.WaitFor("\n", 5000)) << "the simulator printed no device";

  ImageFiles files;
  ASSERT_EQ(ReadFirmwareImage(files.Write("fw.bin", ImageFileBytes())), ImageReadStatus::Ok);

  UpgradeOutcome outcome;
  int refreshes = 0;
  double seconds = 0;
  {
    PtyRig rig(temp.Path().string());
    rig.ctx.hooks.readBatteryStatus = [](bool) { return 0; };
    rig.ctx.hooks.readResetBatteryStatus = [](bool) { return 0; };
    rig.ctx.hooks.refreshMainForm = [&] { ++refreshes; };
    // Retry once, then Cancel; a program that kept asking would meet more
    // Cancels here rather than loop on the default Retry.
    rig.dialogs.answers = {kIdRetry, kIdCancel, kIdCancel, kIdCancel};
    const auto start = Clock::now();
    outcome = RunUpgradeProtocol(rig.ctx);
    seconds = std::chrono::duration<double>(Clock::now() - start).count();
    std::vector<std::string> boxes;
    for (const auto& b : rig.dialogs.boxes) boxes.push_back(b.text);
    EXPECT_EQ(boxes, want->boxes);
    EXPECT_EQ(rig.main.MousePointer(), kPointerDefault);
  }
  EXPECT_EQ(outcome, want->outcome);
  EXPECT_EQ(refreshes, 1) << "the main window is rebuilt after the closing step";
  EXPECT_LE(seconds, want->maxSeconds) << "the upgrade outlasted its waits";
  EXPECT_EQ(sim.Stop(), 0) << "the simulator survived the upgrade";

  const std::string text = ReadText(log);
  const std::string k = std::to_string(kFaultBlock);
  EXPECT_EQ(CountOf(text, "block " + k + " ") + CountOf(text, "block " + k + ":"), want->arrivals)
      << text.substr(text.size() > 3000 ? text.size() - 3000 : 0);
  EXPECT_EQ(CountOf(text, "block " + std::to_string(kFaultBlock + 1) + " "), 0)
      << "no block after the faulty one";
  auto once = [](bool yes) { return yes ? 1 : 0; };
  EXPECT_EQ(CountOf(text, "restart: normal firmware 02.00"), once(want->after == UpsAfter::OldFirmware));
  EXPECT_EQ(CountOf(text, "staying in the boot loader"), once(want->after == UpsAfter::BootLoader));
  EXPECT_EQ(CountOf(text, "restart:"), once(want->after != UpsAfter::Gone)) << "one restart heard";
  EXPECT_EQ(CountOf(text, "02.07"), 0) << "an incomplete image never counts";
}

INSTANTIATE_TEST_SUITE_P(Rows, FaultMatrixUpgrade,
                         ::testing::Values(Fault::Silent, Fault::Slow, Fault::Garbled,
                                           Fault::Disappears, Fault::ResendStorm),
                         [](const auto& info) { return std::string("Upgrade_") + Name(info.param); });

// ---------------------------------------------------------------------------
// Monitoring: the whole program watching the simulator's lines over a
// network serial port, with the critical alarm at 0 minutes (the shutdown
// is asked for on the alarm's third second, three seconds after its
// notice) and shutdown requests written to the machine root's record.

struct MonitoringOutcome {
  int requests;    // lines in the shutdown record at the end
  int maxSeconds;  // from the fault to the request (or to the end of the watch)
};

struct MonitoringExpected {
  Exchange exchange;
  Fault fault;
  MonitoringOutcome outcome;
};

// A UPS gone silent during a critical alarm cannot be asked for its
// battery status, but the alarm stands: one request. A critical line that
// flaps before and throughout the shutdown sequence and ends low: one
// request, never a second sequence. A mains failure alone never asks for a
// shutdown, whatever the UPS or the line does.
const MonitoringExpected kMonitoringExpected[] = {
    {Exchange::CriticalLine, Fault::Silent, {1, 25}},
    {Exchange::CriticalLine, Fault::Flapping, {1, 25}},
    {Exchange::MainsLine, Fault::Silent, {0, 0}},
    {Exchange::MainsLine, Fault::Flapping, {0, 0}},
};

std::vector<Row> MonitoringRows() {
  std::vector<Row> rows;
  for (Exchange e : {Exchange::CriticalLine, Exchange::MainsLine})
    for (Fault f : {Fault::Silent, Fault::Flapping}) rows.push_back({e, f});
  return rows;
}

std::vector<std::string> MonitoringEnv(const fs::path& root) {
  return {"MAINSGUARD_ROOT=" + root.string(), "XDG_CONFIG_HOME=" + (root / "config").string(),
          "MAINSGUARD_VERBOSE=1", "MAINSGUARD_SHUTDOWN=dry-run", "QT_QPA_PLATFORM=offscreen"};
}

// The first run stores every setting at its first-run value; monitoring,
// notifications and a 0-minute critical alarm with a plain shutdown go on
// top.
bool PrepareMonitoring(const fs::path& root) {
  ChildProcess first;
  if (!first.Start(MG_APP_PATH, {}, MonitoringEnv(root))) return false;
  const bool connected = first.WaitFor("| picture 2 ", 15000);
  if (first.Stop() != 0 || !connected) return false;
  SqliteRegistry registry(root.string());
  for (const auto& [name, value] : std::map<std::string, std::string>{
           {"chkUPSinstall", "1"}, {"chkEnableNotifications", "1"},
           {"chkEnableCriticalAlarmTime", "1"}, {"txtCriticalAlarmTime", "0"},
           {"txtFirstFalueTime", "1"}, {"cboShutDownOption", "1"},
           {"chkIgnoreMissingUPS", "0"}}) {
    SaveRegistryValue(registry, kHkeyLocalMachine, kConfigurationKey, name, kRegSz,
                      StoreValue{value});
  }
  return true;
}

int Requests(const fs::path& record) {
  const std::string text = ReadText(record);
  return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

// Toggles `line` ("cd" or "cts") `times` times, one every `everyMs` (0: all
// in one write, as a bouncing contact would), ending low.
void Flap(ChildProcess& sim, const std::string& line, int times, int everyMs) {
  std::string burst;
  for (int i = 0; i < times; ++i) {
    const std::string change = line + (i % 2 == 0 ? " 0\n" : " 1\n");
    if (everyMs == 0) {
      burst += change;
    } else {
      sim.Send(change);
      std::this_thread::sleep_for(std::chrono::milliseconds(everyMs));
    }
  }
  sim.Send(burst + line + " 0\n");
}

class FaultMatrixMonitoring : public ::testing::TestWithParam<Row> {};

TEST_P(FaultMatrixMonitoring, EndsInAtMostOneShutdownRequestAndKeepsRunning) {
  if (std::string(MG_APP_PATH).empty() || std::string(MG_SIM_PATH).empty()) {
    GTEST_SKIP() << "program or simulator not built";
  }
  const Row row = GetParam();
  const MonitoringOutcome* want = nullptr;
  for (const MonitoringExpected& x : kMonitoringExpected)
    if (x.exchange == row.exchange && x.fault == row.fault) want = &x.outcome;
  ASSERT_NE(want, nullptr) << "no expected outcome for this row in kMonitoringExpected";

  const TempRoot temp("mg-fault-monitoring");
  ASSERT_FALSE(temp.Path().empty());
  const fs::path& root = temp.Path();
  NetworkSim sim;
  ASSERT_TRUE(sim.Start(root)) << sim.proc.Seen();
  ASSERT_TRUE(PrepareMonitoring(root));
  ChildProcess app;
  ASSERT_TRUE(app.Start(MG_APP_PATH, {}, MonitoringEnv(root)));
  ASSERT_TRUE(app.WaitFor(" icon 3 ", 15000)) << app.Seen();

  const fs::path record = root / "shutdown-requests.log";
  const auto start = Clock::now();
  const std::string line = row.exchange == Exchange::CriticalLine ? "cd" : "cts";
  if (row.fault == Fault::Silent) {
    // The line's own connection is under way when the UPS stops answering.
    ASSERT_TRUE(sim.proc.Send(line + " 0\n"));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_TRUE(sim.proc.Send("silent on\n"));
  } else {
    Flap(sim.proc, line, 20, 0);
    // Past a critical alarm's third second: its sequence is in its pause
    // and lets the line events run while the line flaps on.
    std::this_thread::sleep_for(std::chrono::milliseconds(3500));
    Flap(sim.proc, line, 30, 100);
  }
  if (want->requests > 0) {
    while (!fs::exists(record) && Clock::now() - start < std::chrono::seconds(want->maxSeconds))
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_TRUE(fs::exists(record)) << app.Seen();
  }
  // Long enough for an alarm re-armed by the last low to have acted.
  std::this_thread::sleep_for(std::chrono::seconds(8));
  EXPECT_EQ(fs::exists(record) ? Requests(record) : 0, want->requests) << ReadText(record);
  EXPECT_EQ(app.Stop(), 0) << "the program ends in order";
  EXPECT_EQ(sim.proc.Stop(), 0);
  if (row.exchange == Exchange::CriticalLine && row.fault == Fault::Silent) {
    // The alarm's battery queries come well after the silence began.
    EXPECT_NE(ReadText(root / "sim.log").find("not answered (silent after command"), std::string::npos)
        << "the alarm asked the silent UPS nothing";
  }
}

INSTANTIATE_TEST_SUITE_P(Rows, FaultMatrixMonitoring, ::testing::ValuesIn(MonitoringRows()),
                         [](const auto& info) {
                           return std::string(Name(info.param.exchange)) + "_" +
                                  Name(info.param.fault);
                         });

}  // namespace
}  // namespace mg::test
