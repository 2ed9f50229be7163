#pragma once
// The rows of the fault matrix that both of its runs share: which exchange
// meets which fault, and what the monitoring rows end in. The in-process
// run (fault_matrix_test.cpp) plays every row on virtual time; the
// end-to-end run (e2e/fault_matrix_e2e_test.cpp) keeps the rows that only
// the real programs show.

#include <ostream>
#include <string>
#include <vector>

namespace mg::test {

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

inline const char* Name(Exchange e) {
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
inline const char* Name(Fault f) {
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

struct Row {
  Exchange exchange;
  Fault fault;
};
inline void PrintTo(const Row& r, std::ostream* os) { *os << Name(r.exchange) << " x " << Name(r.fault); }

// Monitoring: the critical alarm at 0 minutes (the shutdown is asked for
// on the alarm's third second, three seconds after its notice).
struct MonitoringOutcome {
  int requests;    // shutdown requests at the end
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
inline constexpr MonitoringExpected kMonitoringExpected[] = {
    {Exchange::CriticalLine, Fault::Silent, {1, 25}},
    {Exchange::CriticalLine, Fault::Flapping, {1, 25}},
    {Exchange::MainsLine, Fault::Silent, {0, 0}},
    {Exchange::MainsLine, Fault::Flapping, {0, 0}},
};

inline const MonitoringOutcome* MonitoringExpectedFor(const Row& r) {
  for (const MonitoringExpected& x : kMonitoringExpected)
    if (x.exchange == r.exchange && x.fault == r.fault) return &x.outcome;
  return nullptr;
}

inline std::vector<Row> MonitoringRows() {
  std::vector<Row> rows;
  for (const MonitoringExpected& x : kMonitoringExpected) rows.push_back({x.exchange, x.fault});
  return rows;
}

inline std::string RowName(const Row& r) { return std::string(Name(r.exchange)) + "_" + Name(r.fault); }

}  // namespace mg::test
