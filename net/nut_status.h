#pragma once
// What the network server knows of the UPS: a snapshot that the monitor
// publishes whenever a line or a reading changes, and that the server's
// thread reads for each request.
//
// Why a snapshot rather than asking the UI thread per request: the monitor's
// own work (line events, countdowns, a 5-second reply wait that pumps) must
// never wait on a network client, and a client must not wait on a UI thread
// that is busy in a plain sleep. A snapshot behind a mutex costs one copy
// per request, and a line change is visible to the very next query because
// the line handler publishes it at once (no polling interval in between).

#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace mg::nut {

struct UpsStatus {
  // True until the UPS has answered, and again when it stops answering:
  // variable reads then give ERR DATA-STALE, which clients treat as
  // "unreachable" (and, on battery, as critical).
  bool stale = true;
  bool onBattery = false;   // CTS says the mains failed: "OB" instead of "OL"
  bool lowBattery = false;  // CD says the battery is critical: adds "LB"
  bool replaceBattery = false;  // the UPS asks for a new battery: adds "RB"
  std::string firmware;     // ups.firmware; empty while unknown
  // Further known values under their standard variable names (for example
  // "battery.charge.low", "ups.delay.shutdown", "input.transfer.low"; see
  // net/nut_configuration.h), or under a "mainsguard." prefix where no
  // standard name fits ("mainsguard.firmware.date"). Only what the program
  // really knows belongs here.
  std::map<std::string, std::string> more;
};

// Where the engine reads the UPS from. Snapshot() may be called from any
// thread.
class UpsStatusSource {
 public:
  virtual ~UpsStatusSource() = default;
  virtual UpsStatus Snapshot() const = 0;
};

// The thread-safe source the monitor publishes into (UI thread) and the
// server reads from (its own thread).
class SharedUpsStatus : public UpsStatusSource {
 public:
  UpsStatus Snapshot() const override;
  void Publish(UpsStatus status);
  // Changes part of the status in place, under the lock.
  template <class Fn>
  void Update(Fn&& fn) {
    std::lock_guard<std::mutex> lock(mutex_);
    fn(status_);
  }

 private:
  mutable std::mutex mutex_;
  UpsStatus status_;
};

// The ups.status words: "FSD" once forced shutdown is set, then "OL" or
// "OB", then "LB" when the battery is critical ("FSD OB LB"), then "RB"
// when the battery should be replaced.
std::string StatusWords(const UpsStatus& status, bool forcedShutdown);

struct Variable {
  std::string name;
  std::string value;
};

// Every variable served for this status, in listing order: the fixed
// identity (device.type, device.mfr, device.model, ups.mfr, ups.model,
// driver.name, driver.version), ups.status, ups.firmware when known, then
// `more`.
std::vector<Variable> Variables(const UpsStatus& status, bool forcedShutdown);

// The description of a variable (GET DESC) and whether its value is a
// number (GET TYPE: NUMBER, else STRING:<n>).
std::string Description(const std::string& name);
bool IsNumeric(const std::string& name);

}  // namespace mg::nut
