// Every exchange with the UPS against every fault the simulator can show,
// on virtual time: the program's Session against the in-process simulator
// on the loopback link. Each exchange ends in its message and state within
// its waits, never hangs, and never leaves a setting that is neither the
// old value nor the one sent; the line monitoring ends in at most one
// shutdown request.
//
// Rows are generated: each exchange is crossed with each fault that
// applies to it, and the expected outcome of every pair comes from one line
// of its table (kExpected for the configuration exchanges, kBatteryExpected,
// kUpgradeExpected, kMonitoringExpected for the rest). One row per
// transport also runs end-to-end, for what only the real programs show
// (exit codes, a real pty, a burst of line changes over the network).
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "configuration/battery_catalogue.h"
#include "configuration/read_configuration.h"
#include "configuration/write_configuration.h"
#include "fault_matrix/fault_rows.h"
#include "firmware/firmware_image.h"
#include "firmware/upgrade_protocol.h"
#include "monitoring/battery_status.h"
#include "monitoring/line_monitor.h"
#include "monitoring/service_handover.h"
#include "platform/fake/memory_registry.h"
#include "settings/registry_store.h"
#include "settings/settings_records.h"
#include "shell/main_window_load.h"
#include "shell/startup_connection.h"
#include "tests/firmware/firmware_fixture.h"

namespace mg::test {
namespace {

using Kind = sim::ReplyFault::Kind;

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
// read, identity, then the two battery status queries) for the read;
// connection, read (probe, identity, both blocks) and the apply step's own
// connection (probe, old read) for the write; the set-up connection without
// its battery queries (probe, read, identity) for the battery exchanges.
int CommandsBefore(Exchange e) {
  switch (e) {
    case Exchange::Connect: return 0;
    case Exchange::Read: return 5;
    case Exchange::Write: return 11;
    default: return 3;
  }
}

// The simulator with a fault on the exchange.
sim::UpsConfig WithFault(Exchange e, Fault f, sim::UpsConfig c = {}) {
  const std::string target = Target(e);
  switch (f) {
    case Fault::Silent: c.replyFaults.push_back({Kind::Silent, target, 0, -1}); break;
    // Beyond the 5000 ms wait.
    case Fault::Slow: c.replyFaults.push_back({Kind::Delay, target, 6000, -1}); break;
    case Fault::Short: c.replyFaults.push_back({Kind::Short, target, 4, -1}); break;
    case Fault::Long: c.replyFaults.push_back({Kind::Long, target, 7, -1}); break;
    case Fault::Garbled: c.replyFaults.push_back({Kind::Garble, target, 0, -1}); break;
    case Fault::Disappears:
      // Goes away after 10 reply bytes: at the exchange's second command,
      // or at a battery query's (or the reset's) own one.
      c.disappearAt = CommandsBefore(e) + (IsBatteryExchange(e) ? 1 : 2);
      c.disappearKeepBytes = 10;
      break;
    case Fault::Refuses: c.refused.insert("TWL"); break;
    default: break;
  }
  return c;
}

// How many times what stands in text.
int Occurrences(const std::string& text, const std::string& what) {
  int n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

class FaultMatrixTest : public ProtocolTest {
 protected:
  void SetUp() override {
    ProtocolTest::SetUp();
    ctx.registry = &registry;
  }
  void TearDown() override {
    DisconnectUps(ctx);
    ProtocolTest::TearDown();
  }

  // The simulator's log, one line an entry, as the simulator program writes it.
  std::string SimLog() const {
    std::string text;
    for (const sim::LogEntry& e : ups->Log().Entries()) text += sim::CommandLog::Describe(e) + "\n";
    return text;
  }

  // The first language id of every box shown, in order ("[1016]..." -> 1016).
  std::vector<int> BoxIds() const {
    std::vector<int> ids;
    for (const auto& b : dialogs.boxes) {
      const size_t open = b.text.find('[');
      ids.push_back(open == std::string::npos ? 0 : std::atoi(b.text.c_str() + open + 1));
    }
    return ids;
  }

  // A set-up connection that leaves the battery status queries out, so a
  // fault on one of them meets the query itself.
  bool ConnectWithoutBatteryQueries() {
    auto status = ctx.hooks.readBatteryStatus;
    auto request = ctx.hooks.readResetBatteryStatus;
    ctx.hooks.readBatteryStatus = [](bool) { return 0; };
    ctx.hooks.readResetBatteryStatus = [](bool) { return 0; };
    const bool connected = ConnectUps(ctx, false);
    ctx.hooks.readBatteryStatus = status;
    ctx.hooks.readResetBatteryStatus = request;
    return connected;
  }

  double SecondsSince(std::int64_t startMs) const { return (pump.NowMs() - startMs) / 1000.0; }

  MemoryRegistry registry;
};

// ---------------------------------------------------------------------------
// The connection, the configuration read and the verified write.

// What an exchange ends in.
struct Outcome {
  bool result;             // ConnectUps / ReadUpsConfiguration; the write: true
  std::vector<int> boxes;  // first language id of each message box, in order
  int picture;             // connection panel picture: 2 connected, 1 not
  int maxSeconds;          // the waits it may spend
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

std::vector<Row> AllRows() {
  std::vector<Row> rows;
  for (const Expected& x : kExpected) rows.push_back({x.exchange, x.fault});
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

class FaultMatrix : public FaultMatrixTest, public ::testing::WithParamInterface<Row> {};

TEST_P(FaultMatrix, EndsInItsMessageAndStateWithinItsWaits) {
  const Row row = GetParam();
  const Outcome* want = ExpectedFor(row);
  ASSERT_NE(want, nullptr) << "no expected outcome for this row in kExpected";
  StartSim(WithFault(row.exchange, row.fault));
  catalogue.BatteryTable = {FittingBattery()};
  catalogue.NrOfEntries = 1;
  FillAccuTypeList(catalogue, main.cmbAccuType, nullptr);

  // The exchanges before the one under test run unharmed.
  if (row.exchange != Exchange::Connect) {
    ASSERT_TRUE(ConnectUps(ctx, false));
  }
  TimeTexts3 before, edited;
  if (row.exchange == Exchange::Write) {
    ASSERT_TRUE(ReadUpsConfiguration(ctx, false));
    ASSERT_EQ(main.cmbAccuType.ListIndex(), 0) << "the battery type fits";
    before = Times(main);
    main.chkTWL.SetValue(1);
    main.txtTWLMin.SetText("1");
    main.txtTWLSec.SetText("15");
    main.chkSDT.SetValue(1);
    main.txtSDTMin.SetText("6");
    main.txtSDTSec.SetText("0");
    main.chkPOT.SetValue(1);
    main.txtPOTMin.SetText("3");
    main.txtPOTSec.SetText("0");
    edited = Times(main);
  }
  ASSERT_TRUE(dialogs.boxes.empty());

  const std::int64_t start = pump.NowMs();
  bool result = true;
  switch (row.exchange) {
    case Exchange::Connect: result = ConnectUps(ctx, true); break;
    case Exchange::Read: result = ReadUpsConfiguration(ctx, false); break;
    case Exchange::Write: ApplyConfigurationToUps(ctx); break;
    default: ADD_FAILURE() << "not a configuration exchange"; break;
  }

  EXPECT_EQ(result, want->result);
  EXPECT_EQ(BoxIds(), want->boxes);
  EXPECT_EQ(Picture(kPanelConnection), want->picture);
  EXPECT_LE(SecondsSince(start), want->maxSeconds) << "the exchange outlasted its waits";
  EXPECT_EQ(main.MousePointer(), kPointerDefault);

  if (row.exchange == Exchange::Write) {
    // Every setting the UPS kept is the value the program sent; what the
    // window shows after the read-back is the old or the new value.
    const std::map<std::string, std::int32_t> sent = {
        {"TWL", params.TWL}, {"SDT", params.SDT}, {"POT", params.POT},
        {"CTL", params.CTL}, {"CTH", params.CTH}, {"AGE", params.AGE}};
    for (const auto& [keyword, value] : KeptSettings(SimLog())) {
      const auto it = sent.find(keyword);
      if (it != sent.end()) {
        EXPECT_EQ(value, it->second) << keyword;
      }
    }
    if (want->picture == 2) {
      const TimeTexts3 after = Times(main);
      EXPECT_TRUE(after.twl == before.twl || after.twl == edited.twl) << after.twl;
      EXPECT_TRUE(after.sdt == before.sdt || after.sdt == edited.sdt) << after.sdt;
      EXPECT_TRUE(after.pot == before.pot || after.pot == edited.pot) << after.pot;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Rows, FaultMatrix, ::testing::ValuesIn(AllRows()),
                         [](const auto& info) { return RowName(info.param); });

// ---------------------------------------------------------------------------
// The start-up connection against a faulty UPS: it shows the failed
// connection, never a connected one, and the program keeps running.

struct ProgramRow {
  const char* name;
  sim::UpsConfig ups;
};

sim::UpsConfig Silent() { return WithFault(Exchange::Connect, Fault::Silent); }
sim::UpsConfig Garbled() { return WithFault(Exchange::Connect, Fault::Garbled); }
sim::UpsConfig DisappearsAfterTheProbe() {
  sim::UpsConfig c;
  c.disappearAt = 2;
  c.disappearKeepBytes = 5;
  return c;
}

class FaultMatrixProgram : public FaultMatrixTest, public ::testing::WithParamInterface<ProgramRow> {
 protected:
  void TearDown() override {
    main.stbStatusBar.Unsubscribe(trace_);
    FaultMatrixTest::TearDown();
  }
  int trace_ = 0;
  std::vector<std::string> lines_;  // the status bar as the program traces it
};

TEST_P(FaultMatrixProgram, ShowsNoConnectionAndKeepsRunning) {
  StartSim(GetParam().ups);
  trace_ = TraceStatusBar(main, [this](const std::string& line) { lines_.push_back(line); });
  ConnectAtStartup(ctx);
  pump.RunFor(1000);

  ASSERT_FALSE(lines_.empty());
  EXPECT_EQ(lines_.back().rfind("status: " + S(1103) + " | picture 1 ", 0), 0u) << lines_.back();
  for (const std::string& line : lines_) {
    EXPECT_EQ(line.find("| picture 2 "), std::string::npos) << line;
  }
  EXPECT_TRUE(endCodes.empty()) << "the program keeps running";
}

INSTANTIATE_TEST_SUITE_P(Rows, FaultMatrixProgram,
                         ::testing::Values(ProgramRow{"Silent", Silent()},
                                           ProgramRow{"Garbled", Garbled()},
                                           ProgramRow{"DisappearsAfterTheProbe",
                                                      DisappearsAfterTheProbe()}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// The battery status queries and the reset, each alone on a connection made
// without them (so the fault meets the query itself, not the connection's
// own queries).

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
// Bounds: one 5000 ms reply wait (the reset: two, and its 1000 ms pause).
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
  for (const BatteryExpected& x : kBatteryExpected) rows.push_back({x.exchange, x.fault});
  return rows;
}

// The store values each exchange writes, as the UPS reports them: STAT 1
// (a battery message), the two currents, and a reset request with RBS 2.
std::map<std::string, std::string> UpsStoreValues(Exchange e) {
  if (e == Exchange::BatteryStatus)
    return {{"upsBatterySTAT", "1"}, {"upsBatteryCMIN", "12"}, {"upsBatteryCMAX", "95"}};
  return {{"upsResetBatteryStatus", e == Exchange::ResetRequest ? "2" : "0"}};
}

class FaultMatrixBattery : public FaultMatrixTest, public ::testing::WithParamInterface<Row> {};

TEST_P(FaultMatrixBattery, EndsInItsMessageAndStateWithinItsWaits) {
  const Row row = GetParam();
  const BatteryExpected* want = nullptr;
  for (const BatteryExpected& x : kBatteryExpected)
    if (x.exchange == row.exchange && x.fault == row.fault) want = &x;
  ASSERT_NE(want, nullptr) << "no expected outcome for this row in kBatteryExpected";

  sim::UpsConfig ups;
  ups.values = {{"STAT", 1}, {"CMIN", 12}, {"CMAX", 95}, {"RBS", 2}};
  StartSim(WithFault(row.exchange, row.fault, ups));
  ASSERT_TRUE(ConnectWithoutBatteryQueries());
  const std::map<std::string, std::string> stored = UpsStoreValues(row.exchange);
  for (const auto& [name, value] : stored) {
    SaveRegistryValue(registry, kHkeyLocalMachine, kConfigurationKey, name, kRegSz,
                      StoreValue{std::string(kStoredBefore)});
  }
  main.cmdResetBatteryStatus.SetVisible(row.exchange == Exchange::ResetBattery);
  ASSERT_TRUE(front.messages.empty());

  const std::int64_t start = pump.NowMs();
  int result = -1;
  switch (row.exchange) {
    case Exchange::BatteryStatus: result = ReadBatteryStatus(ctx, true); break;
    case Exchange::ResetRequest: result = ReadResetBatteryStatus(ctx, true); break;
    default: cmdResetBatteryStatus_Click(ctx); break;
  }

  EXPECT_EQ(result, want->outcome.result);
  EXPECT_EQ(front.messages, want->outcome.messages);
  EXPECT_TRUE(dialogs.boxes.empty()) << "the queries show no message box";
  EXPECT_EQ(main.cmdResetBatteryStatus.Visible(), want->outcome.button);
  EXPECT_TRUE(main.cmdResetBatteryStatus.Enabled());
  EXPECT_EQ(Panel(kPanelStatusText), "[1107]");
  EXPECT_LE(SecondsSince(start), want->outcome.maxSeconds) << "the exchange outlasted its waits";
  // All of the reply's values or none of them.
  for (const auto& [name, value] : stored) {
    const std::string now = ReadRegistryValue(registry, kHkeyLocalMachine, kConfigurationKey, name);
    switch (want->outcome.stored) {
      case Stored::Kept: EXPECT_EQ(now, kStoredBefore) << name; break;
      case Stored::UpsValues: EXPECT_EQ(now, value) << name; break;
      case Stored::Zeros: EXPECT_EQ(now, "0") << name; break;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Rows, FaultMatrixBattery, ::testing::ValuesIn(BatteryRows()),
                         [](const auto& info) { return RowName(info.param); });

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

sim::UpsConfig UpgradeUps(Fault f) {
  sim::UpsConfig c;
  c.fullSpeed = true;
  c.firmware = "02.00";
  c.upgradeTo = "02.07";
  switch (f) {
    // The start request's answer comes after all four answers were awaited
    // (1200 ms each, with the echo's).
    case Fault::Slow: c.replyFaults.push_back({Kind::Delay, "@uprd#", 9000, -1}); break;
    case Fault::Garbled: c.replyFaults.push_back({Kind::Garble, "@uprd#", 0, -1}); break;
    case Fault::Silent: c.blockFaults.push_back({sim::BlockFault::Kind::Silent, kFaultBlock, -1}); break;
    case Fault::Disappears:
      c.disappearAtBlock = kFaultBlock;
      c.disappearAtBlockKeepBytes = 20;
      break;
    case Fault::ResendStorm:
      c.blockFaults.push_back({sim::BlockFault::Kind::Resend, kFaultBlock, -1});
      break;
    default: break;
  }
  return c;
}

class FaultMatrixUpgrade : public FaultMatrixTest, public ::testing::WithParamInterface<Fault> {};

TEST_P(FaultMatrixUpgrade, EndsInItsMessageWithTheUpsWhereItShouldBe) {
  const Fault fault = GetParam();
  const UpgradeOutcomeRow* want = nullptr;
  for (const UpgradeExpected& x : kUpgradeExpected)
    if (x.fault == fault) want = &x.outcome;
  ASSERT_NE(want, nullptr) << "no expected outcome for this row in kUpgradeExpected";

  StartSim(UpgradeUps(fault));
  ImageFiles files;
  ASSERT_EQ(ReadFirmwareImage(ctx.upgrade, files.Write("fw.bin", ImageFileBytes())), ImageReadStatus::Ok);
  int refreshes = 0;
  ctx.hooks.readBatteryStatus = [](bool) { return 0; };
  ctx.hooks.readResetBatteryStatus = [](bool) { return 0; };
  ctx.hooks.refreshMainForm = [&] { ++refreshes; };
  // Retry once, then Cancel; a program that kept asking would meet more
  // Cancels here rather than loop on the default Retry.
  dialogs.answers = {kIdRetry, kIdCancel, kIdCancel, kIdCancel};

  const std::int64_t start = pump.NowMs();
  const UpgradeOutcome outcome = RunUpgradeProtocol(ctx);
  const double seconds = SecondsSince(start);
  std::vector<std::string> boxes;
  for (const auto& b : dialogs.boxes) boxes.push_back(b.text);
  EXPECT_EQ(boxes, want->boxes);
  EXPECT_EQ(main.MousePointer(), kPointerDefault);
  DisconnectUps(ctx);
  pump.RunFor(0);

  EXPECT_EQ(outcome, want->outcome);
  EXPECT_EQ(refreshes, 1) << "the main window is rebuilt after the closing step";
  EXPECT_LE(seconds, want->maxSeconds) << "the upgrade outlasted its waits";

  const std::string text = SimLog();
  const std::string k = std::to_string(kFaultBlock);
  EXPECT_EQ(Occurrences(text, "block " + k + " ") + Occurrences(text, "block " + k + ":"),
            want->arrivals)
      << text.substr(text.size() > 3000 ? text.size() - 3000 : 0);
  EXPECT_EQ(Occurrences(text, "block " + std::to_string(kFaultBlock + 1) + " "), 0)
      << "no block after the faulty one";
  auto once = [](bool yes) { return yes ? 1 : 0; };
  EXPECT_EQ(Occurrences(text, "restart: normal firmware 02.00"), once(want->after == UpsAfter::OldFirmware));
  EXPECT_EQ(Occurrences(text, "staying in the boot loader"), once(want->after == UpsAfter::BootLoader));
  EXPECT_EQ(Occurrences(text, "restart:"), once(want->after != UpsAfter::Gone)) << "one restart heard";
  EXPECT_EQ(Occurrences(text, "02.07"), 0) << "an incomplete image never counts";
}

INSTANTIATE_TEST_SUITE_P(Rows, FaultMatrixUpgrade,
                         ::testing::Values(Fault::Silent, Fault::Slow, Fault::Garbled,
                                           Fault::Disappears, Fault::ResendStorm),
                         [](const auto& info) { return std::string("Upgrade_") + Name(info.param); });

// ---------------------------------------------------------------------------
// Monitoring: the program watching the simulator's lines, with the settings
// of a first run plus monitoring, notifications and a 0-minute critical
// alarm with a plain shutdown.

class FaultMatrixMonitoring : public FaultMatrixTest, public ::testing::WithParamInterface<Row> {
 protected:
  // Toggles the line `times` times, `everyMs` apart (0: all at once, as a
  // bouncing contact would), ending low.
  void Flap(bool critical, int times, int everyMs) {
    for (int i = 0; i < times; ++i) {
      SetLine(critical, i % 2 == 1);
      if (everyMs > 0) pump.RunFor(everyMs);
    }
    SetLine(critical, false);
  }
  void SetLine(bool critical, bool high) { critical ? ups->SetCd(high) : ups->SetCts(high); }
};

TEST_P(FaultMatrixMonitoring, EndsInAtMostOneShutdownRequestAndKeepsRunning) {
  const Row row = GetParam();
  const MonitoringOutcome* want = MonitoringExpectedFor(row);
  ASSERT_NE(want, nullptr) << "no expected outcome for this row in kMonitoringExpected";
  ctx.settings.upsMonitoring = true;
  ctx.settings.MonitorSettings.UPSinstall = 1;
  ctx.settings.MonitorSettings.EnableNotifications = 1;
  ctx.settings.MonitorSettings.FirstFailureTime = 1;
  ctx.settings.MonitorSettings.SubsequentFailureTime = 60;
  ctx.settings.MonitorSettings.EnableCriticalAlarm = 1;
  ctx.settings.MonitorSettings.CriticalAlarmTime = 0;
  ctx.settings.MonitorSettings.ShutDownOption = 1;
  ctx.settings.MonitorSettings.IgnoreMissingUPS = 0;
  StartSim();
  ASSERT_TRUE(ConnectUps(ctx, false));

  const bool critical = row.exchange == Exchange::CriticalLine;
  const std::int64_t start = pump.NowMs();
  // The timer's id outlives the branch that starts it: the timer fires
  // later, inside the waits below, and stops itself through it.
  int silence = 0;
  if (row.fault == Fault::Silent) {
    // The line's own connection is under way when the UPS stops answering:
    // the silence comes from outside, whatever the program is waiting for.
    silence = pump.StartTimer(300, [&] {
      pump.StopTimer(silence);
      ups->Device().Config().silentAfter = ups->Device().CommandsReceived();
    });
    SetLine(critical, false);
  } else {
    Flap(critical, 20, 0);
    // Past a critical alarm's third second: its sequence is in its pause
    // and lets the line events run while the line flaps on.
    pump.RunFor(3500);
    Flap(critical, 30, 100);
  }
  if (want->requests > 0) {
    const std::int64_t left = want->maxSeconds * 1000LL - (pump.NowMs() - start);
    ASSERT_TRUE(pump.RunUntil([&] { return !front.shutdown.calls.empty(); }, left));
  }
  // Long enough for an alarm re-armed by the last low to have acted.
  pump.RunFor(8000);
  EXPECT_EQ(static_cast<int>(front.shutdown.calls.size()), want->requests);
  EXPECT_TRUE(endCodes.empty()) << "the program keeps running";
  if (row.exchange == Exchange::CriticalLine && row.fault == Fault::Silent) {
    // The alarm's battery queries come well after the silence began.
    EXPECT_NE(SimLog().find("not answered (silent after command"), std::string::npos)
        << "the alarm asked the silent UPS nothing";
  }
}

INSTANTIATE_TEST_SUITE_P(Rows, FaultMatrixMonitoring, ::testing::ValuesIn(MonitoringRows()),
                         [](const auto& info) { return RowName(info.param); });

}  // namespace
}  // namespace mg::test
