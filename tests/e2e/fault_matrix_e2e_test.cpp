// Every exchange with the UPS against every fault the simulator program
// can show, over a real pseudo-terminal: the exchange ends in its message
// and state within its waits, never hangs, and never leaves a setting that
// is neither the old value nor the one sent. The protocol code runs in the
// test process (PosixSerialLink, real time); a few rows run the whole
// program instead.
//
// Rows are generated: each exchange is crossed with each fault, and the
// expected outcome of every pair comes from one line of kExpected.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "configuration/battery_catalogue.h"
#include "configuration/read_configuration.h"
#include "configuration/write_configuration.h"
#include "tests/e2e/child_process.h"
#include "tests/e2e/pty_rig.h"

namespace mg::test {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

enum class Exchange { Connect, Read, Write };
enum class Fault { Silent, Slow, Short, Long, Garbled, Disappears, Refuses };

const char* Name(Exchange e) {
  switch (e) {
    case Exchange::Connect: return "Connect";
    case Exchange::Read: return "Read";
    case Exchange::Write: return "WriteVerified";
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
  }
  return "?";
}

// The command each exchange's faults aim at: the connection's every
// command; the read's first block; the write's first setting. Commands
// before it (connection, read) pass unharmed.
const char* Target(Exchange e) {
  switch (e) {
    case Exchange::Connect: return "";
    case Exchange::Read: return "#READ";
    case Exchange::Write: return "#TWL";
  }
  return "";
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
  }
  return 0;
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
      // Goes away at the exchange's second command, after 10 reply bytes.
      return {"--disappear-at", std::to_string(CommandsBefore(e) + 2) + ":10"};
    case Fault::Refuses: return {"--refuse", "TWL"};
  }
  return {};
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

std::string ReadFile(const fs::path& p) {
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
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
    for (const auto& [keyword, value] : KeptSettings(ReadFile(log))) {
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

}  // namespace
}  // namespace mg::test
