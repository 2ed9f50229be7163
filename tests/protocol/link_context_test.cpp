// The link layer works from its own context: a LinkContext with the control
// groups it shows its steps in and a ConnectionEvents of the test's, no
// AppContext and no main window. Against the simulated UPS.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/fake/loopback_serial.h"
#include "platform/fake/virtual_pump.h"
#include "protocol/connection.h"
#include "protocol/link_context.h"
#include "protocol/link_groups.h"
#include "sim/lib/simulated_ups.h"

namespace mg::test {
namespace {

// Connects through a hand-built LinkContext and checks what the link layer asks of its
// surroundings. ConnectUps shows its steps in the control groups and the status reporter, and
// turns to RecordingEvents for battery reads, the tray and the monitoring setting. The calls share
// one list, so their order is checked too.
class RecordingEvents : public ConnectionEvents {
 public:
  std::int32_t ReadBatteryStatus(bool showMessages) override {
    calls.push_back(std::string("battery ") + (showMessages ? "on" : "off"));
    return 2;
  }
  std::int32_t ReadResetBatteryStatus(bool showMessages) override {
    calls.push_back(std::string("reset ") + (showMessages ? "on" : "off"));
    return 2;
  }
  void ShowTrayState(int icon, int tipId) override {
    calls.push_back("tray " + std::to_string(icon) + "/" + std::to_string(tipId));
  }
  bool UpsMonitoringOn() const override { return monitoring; }

  bool monitoring = false;
  std::vector<std::string> calls;
};

// Keeps only the pointer; the panels are checked in the status bar model of the groups.
class RecordingStatus : public StatusReporter {
 public:
  void ShowPanelText(int, const std::string&) override {}
  void ShowPanelPicture(int, int) override {}
  void ShowPointer(int p) override { pointer = p; }
  int pointer = -1;
};

class LinkAlone : public ::testing::Test {
 protected:
  void SetUp() override {
    groups.WireInto(ctx, pump, link, status);
    // WireInto does not set the events, so this must be done separately.
    ctx.connectionEvents = &events;
  }

  // The order matters: link is built on pump, and ctx, holding plain pointers to the others, comes
  // last and is destroyed first.
  VirtualPump pump;
  LoopbackSerial link{pump};
  RecordingEvents events;
  RecordingStatus status;
  LinkGroups groups;
  LinkContext ctx;
};

TEST_F(LinkAlone, FirstConnectionAsksItsEventsForTheBatteryAndTheTrayThenOnlyTheTray) {
  sim::SimulatedUps ups(pump, link);
  ASSERT_TRUE(ConnectUps(ctx, false));
  EXPECT_EQ(groups.info.txtFirmware_Version.Text(), "USV 02.07");
  // The battery reads are asked for with messages on, although ConnectUps itself was given false.
  EXPECT_EQ(events.calls, (std::vector<std::string>{"battery on", "reset on", "tray 1/1400"}));
  EXPECT_EQ(groups.statusBar.stbStatusBar.PanelAt(kPanelConnection).picture, kPictureConnected);
  EXPECT_EQ(status.pointer, kPointerDefault);

  events.calls.clear();
  events.monitoring = true;
  ASSERT_TRUE(ConnectUps(ctx, false));
  EXPECT_EQ(events.calls, (std::vector<std::string>{"tray 3/1402"}));
}

TEST_F(LinkAlone, AnUnansweredProbeTellsTheTrayAndReadsNothing) {
  // No simulator is attached, so the port opens but the probe gets no answer.
  EXPECT_FALSE(ConnectUps(ctx, false));
  EXPECT_EQ(events.calls, (std::vector<std::string>{"tray 2/1401"}));
  EXPECT_EQ(groups.statusBar.stbStatusBar.PanelAt(kPanelConnection).picture, kPictureNotConnected);
}

}  // namespace
}  // namespace mg::test
