#include "net/nut_status.h"

#include <string_view>

namespace mg::nut {

namespace {

// The fixed identity. Generic on purpose: clients show it to people, and the
// program cannot know who built the UPS on the other end of the cable.
// Maker and model go under both names NUT drivers give them: device.* for
// the newer clients, ups.* for the web status page, upslog and the like.
constexpr std::string_view kMaker = "mainsguard";
constexpr std::string_view kModel = "UPS on a serial line";
struct Fixed {
  std::string_view name;
  std::string_view value;
};
constexpr Fixed kFixed[] = {
    {"device.type", "ups"},
    {"device.mfr", kMaker},
    {"device.model", kModel},
    {"ups.mfr", kMaker},
    {"ups.model", kModel},
    {"driver.name", "mainsguard"},
};

// Descriptions and kinds of the variables this server can serve.
struct Known {
  std::string_view name;
  bool numeric;
  std::string_view description;
};
constexpr Known kKnown[] = {
    {"device.type", false, "Device type (ups, pdu, scd, psu, ats)"},
    {"device.mfr", false, "Device manufacturer"},
    {"device.model", false, "Device model"},
    {"ups.mfr", false, "UPS manufacturer"},
    {"ups.model", false, "UPS model"},
    {"driver.name", false, "Driver name"},
    {"driver.version", false, "Driver version"},
    {"ups.status", false, "UPS status"},
    {"ups.firmware", false, "UPS firmware"},
    {"ups.firmware.aux", false, "Auxiliary device firmware"},
    // The firmware's date from the identity reply: no standard name fits.
    {"mainsguard.firmware.date", false, "UPS firmware date"},
    {"ups.delay.shutdown", true, "Interval to wait after shutdown with delay command (seconds)"},
    {"input.transfer.low", true, "Low voltage transfer point (V)"},
    {"battery.charge.low", true, "Remaining battery level when UPS switches to LB (percent)"},
    {"battery.charger.current", true, "Battery charger current (A)"},
    {"battery.type", false, "Battery chemistry"},
    {"battery.date", false, "Battery installation or last change date"},
    // The UPS's battery status query: what the fields measure is the
    // firmware's own, so they keep its names.
    {"mainsguard.battery.status", true, "Battery status (0 nothing to report, 1 weak, 2 worn out, other: fault)"},
    {"mainsguard.battery.cmin", true, "Battery status field CMIN"},
    {"mainsguard.battery.cmax", true, "Battery status field CMAX"},
    {"mainsguard.battery.reset", true, "Battery status reset request (0 none, 2 change age reached)"},
};

const Known* FindKnown(const std::string& name) {
  for (const auto& k : kKnown)
    if (k.name == name) return &k;
  return nullptr;
}

#ifndef MG_VERSION_MAJOR
#define MG_VERSION_MAJOR 0
#define MG_VERSION_MINOR 0
#define MG_VERSION_PATCH 0
#endif
#define MG_STR2(x) #x
#define MG_STR(x) MG_STR2(x)
constexpr std::string_view kVersion =
    MG_STR(MG_VERSION_MAJOR) "." MG_STR(MG_VERSION_MINOR) "." MG_STR(MG_VERSION_PATCH);

}  // namespace

UpsStatus SharedUpsStatus::Snapshot() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return status_;
}

void SharedUpsStatus::Publish(UpsStatus status) {
  std::lock_guard<std::mutex> lock(mutex_);
  status_ = std::move(status);
}

std::string StatusWords(const UpsStatus& status, bool forcedShutdown) {
  std::string words;
  if (forcedShutdown) words = "FSD ";
  words += status.onBattery ? "OB" : "OL";
  if (status.lowBattery) words += " LB";
  if (status.replaceBattery) words += " RB";
  return words;
}

std::vector<Variable> Variables(const UpsStatus& status, bool forcedShutdown) {
  std::vector<Variable> vars;
  for (const auto& f : kFixed) vars.push_back({std::string(f.name), std::string(f.value)});
  vars.push_back({"driver.version", std::string(kVersion)});
  vars.push_back({"ups.status", StatusWords(status, forcedShutdown)});
  if (!status.firmware.empty()) vars.push_back({"ups.firmware", status.firmware});
  for (const auto& [name, value] : status.more) {
    bool shadowed = false;  // the fixed names win over a stray duplicate
    for (const auto& v : vars) shadowed = shadowed || v.name == name;
    if (!shadowed) vars.push_back({name, value});
  }
  return vars;
}

std::string Description(const std::string& name) {
  const Known* k = FindKnown(name);
  return k ? std::string(k->description) : "Description unavailable";
}

bool IsNumeric(const std::string& name) {
  const Known* k = FindKnown(name);
  return k && k->numeric;
}

}  // namespace mg::nut
