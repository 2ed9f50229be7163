#pragma once
// The program's side of a monitoring scenario: the protocol fixture (the
// session with every handler, loopback line, simulator, "[id]" language
// table) plus an in-memory store, with the monitoring fakes of the front
// end and every message window's text recorded in order.

#include <string>
#include <vector>

#include "monitoring/service_handover.h"
#include "monitoring/line_monitor.h"
#include "monitoring/message_windows.h"
#include "platform/fake/fake_monitoring.h"
#include "platform/fake/memory_registry.h"
#include "protocol/protocol_fixture.h"
#include "settings/registry_store.h"
#include "settings/settings_records.h"

namespace mg::test {

class MonitoringTest : public ProtocolTest {
 protected:
  void SetUp() override {
    ProtocolTest::SetUp();
    // The monitoring's own strings are above the protocol fixture's range.
    std::string table;
    for (int id = 1; id < 4000; ++id) table += std::to_string(id) + " = " + S(id) + "\n";
    strings.SetFile("/prog/lang/english.lang", table);
    ctx.registry = &registry;

    ctx.settings.upsMonitoring = true;
    ctx.settings.MonitorSettings.UPSinstall = 1;
    ctx.settings.MonitorSettings.EnableNotifications = 1;
    ctx.settings.MonitorSettings.FirstFailureTime = 5;
    ctx.settings.MonitorSettings.SubsequentFailureTime = 60;
    ctx.settings.MonitorSettings.EnableCriticalAlarm = 1;
    ctx.settings.MonitorSettings.CriticalAlarmTime = 1;
    ctx.settings.MonitorSettings.ShutDownOption = 1;
  }
  void TearDown() override { ProtocolTest::TearDown(); }

  // A simulator of the given firmware, connected once as the start-up does.
  void ConnectToSim(const std::string& firmware = "02.07") {
    sim::UpsConfig config;
    config.firmware = firmware;
    StartSim(config);
    ASSERT_TRUE(ConnectUps(ctx, false));
    messages.clear();
  }

  std::string Stored(const char* name) {
    return ReadRegistryValue(registry, kHkeyLocalMachine, kConfigurationKey, name);
  }

  MemoryRegistry registry;
  FakeShutdown& shutdown = front.shutdown;
  FakeProcesses& processes = front.processes;
  std::vector<std::string>& messages = front.messages;
};

}  // namespace mg::test
