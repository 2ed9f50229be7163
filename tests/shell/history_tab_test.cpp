// The history tab on the in-memory history and virtual time: what showing
// the tab, the period and Refresh read; the timeline's bands; the note
// line for no events, an unreadable history and no history at all; and
// the CSV export through the program's file dialogs.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/fake/memory_history.h"
#include "protocol/protocol_fixture.h"
#include "shell/history_controls.h"
#include "shell/history_csv.h"
#include "shell/history_tab.h"
#include "shell/history_test_support.h"

namespace mg::test {
namespace {

constexpr std::int64_t kMin = 60 * 1000;
constexpr std::int64_t kHour = 60 * kMin;
constexpr std::int64_t kDay = 24 * kHour;

class HistoryTabTest : public ProtocolTest {
 protected:
  void SetUp() override {
    ProtocolTest::SetUp();
    // Every text "[id]", but real time formats, so the times can be read.
    std::string table;
    for (int id = 1; id < 4000; ++id) {
      if (id == 3639) table += "3639 = %d.%m.\n";
      else if (id == 3640) table += "3640 = %d.%m. %H:%M\n";
      else if (id == 3700) table += "3700 = <%1>\n";
      else if (id == 3701) table += "3701 = <%1|%2>\n";
      else if (id == 3702) table += "3702 = <at %1>\n";
      else table += std::to_string(id) + " = " + S(id) + "\n";
    }
    strings.SetFile("/prog/lang/english.lang", table);
    pump.SetWallClock(now);
    ctx.history = &history;
    system.directories.insert(dir.string());
  }

  void Add(std::int64_t agoMs, const char* event, const char* detail = "") {
    ASSERT_TRUE(history.Append({now - agoMs, event, detail}, nullptr));
  }
  void ShowTab() {
    ASSERT_TRUE(main.SSTab1.SetCurrentTab(0));
    ASSERT_TRUE(main.SSTab1.SetCurrentTab(kTabHistory));
  }
  std::vector<std::string> Events() const {
    std::vector<std::string> out;
    for (const auto& row : main.lvwHistory.Rows()) out.push_back(row[kHistoryColumnEvent]);
    return out;
  }
  std::string Note() const { return main.labHistoryNote.Visible() ? main.labHistoryNote.Caption() : "(hidden)"; }

  ScopedTimeZone zone;
  // 2026-12-17 11:00 local.
  const std::int64_t now = kWinterMidnightUtc + 10 * kHour;
  MemoryHistory history;
  TestFolder folder;
  const std::filesystem::path& dir = folder.Path();
};

TEST_F(HistoryTabTest, ShowingTheTabListsThePeriodNewestFirstWithTheTimeline) {
  Add(2 * kDay, "mains-failed");  // outside the last day
  Add(2 * kDay - 5 * kMin, "mains-returned");
  Add(3 * kHour, "mains-failed");
  Add(3 * kHour - 1 * kMin, "critical-began", "CD low");
  Add(3 * kHour - 2 * kMin, "shutdown-requested", "mode 2");
  Add(1 * kHour, "connected", "COM1");
  Add(0, "made-up-event", "kept as stored");
  EXPECT_TRUE(main.lvwHistory.Rows().empty()) << "nothing is read before the tab is shown";

  ShowTab();
  EXPECT_EQ(Events(), (std::vector<std::string>{"made-up-event", S(3641), S(3649), S(3645), S(3643)}));
  const auto& first = main.lvwHistory.Rows().back();
  EXPECT_EQ(first[kHistoryColumnTime], "17.12. 08:00");
  const auto& critical = main.lvwHistory.Rows()[3];
  EXPECT_EQ(critical[kHistoryColumnDetail], "CD low");
  EXPECT_EQ(Note(), "(hidden)");

  // The restart closed both intervals at the shutdown request, the last
  // thing recorded before it.
  const TimelineChart& chart = main.chtHistory;
  EXPECT_EQ(chart.StartMs(), now - kDay);
  EXPECT_EQ(chart.EndMs(), now);
  ASSERT_EQ(chart.Bands().size(), 2u);
  EXPECT_EQ(chart.Bands()[0].row, kHistoryRowOnBattery);
  EXPECT_EQ(chart.Bands()[0].fromMs, now - 3 * kHour);
  EXPECT_EQ(chart.Bands()[0].toMs, now - 3 * kHour + 2 * kMin);
  EXPECT_EQ(chart.Bands()[1].row, kHistoryRowCritical);
  EXPECT_EQ(chart.Bands()[1].fromMs, now - 3 * kHour + kMin);
  EXPECT_FALSE(chart.Ticks().empty());
  EXPECT_EQ(chart.Ticks().back().label, "09:00");
}

// The connection's and the countdown's details in the window's language,
// the countdown's time in the list's format; any other shape as stored.
TEST_F(HistoryTabTest, KnownDetailsAreSaidInTheWindowsLanguage) {
  struct Case {
    const char* event;
    const char* detail;
    std::string shown;
  };
  for (const Case& c : std::vector<Case>{
           {"connected", "port COM2, firmware USV 02.07", "<COM2|USV 02.07>"},
           {"connection-lost", "port COM2", "<COM2>"},
           {"countdown-started", "shutdown at 2026-12-17 10:02:00", "<at 17.12. 10:02>"},
           {"countdown-started", "shutdown at soon", "shutdown at soon"},
           {"connected", "COM1", "COM1"},
           {"shutdown-requested", "plain (mode 1), command: x", "plain (mode 1), command: x"},
       }) {
    SCOPED_TRACE(c.detail);
    EXPECT_EQ(HistoryDetailWords(ctx.texts, c.event, c.detail, "%d.%m. %H:%M"), c.shown);
  }
  // The list shows them so.
  Add(kMin, "connected", "port COM2, firmware USV 02.07");
  ShowTab();
  ASSERT_EQ(main.lvwHistory.Rows().size(), 1u);
  EXPECT_EQ(main.lvwHistory.Rows()[0][kHistoryColumnDetail], "<COM2|USV 02.07>");
}

TEST_F(HistoryTabTest, PeriodAndRefreshReadAgain) {
  Add(3 * kDay, "settings-applied");
  Add(20 * kDay, "upgrade-finished", "02.08");
  ShowTab();
  EXPECT_TRUE(Events().empty());
  EXPECT_EQ(Note(), S(3632));

  ASSERT_TRUE(main.cboHistoryRange.SetListIndex(static_cast<int>(HistoryRange::kWeek)));
  EXPECT_EQ(Events(), (std::vector<std::string>{S(3652)}));
  EXPECT_EQ(main.chtHistory.StartMs(), now - 7 * kDay);
  EXPECT_EQ(main.chtHistory.Ticks().size(), 7u);
  ASSERT_TRUE(main.cboHistoryRange.SetListIndex(static_cast<int>(HistoryRange::kMonth)));
  EXPECT_EQ(Events(), (std::vector<std::string>{S(3652), S(3651)}));

  // Recorded meanwhile (by the monitoring, or another process): Refresh
  // shows it; the clock has moved on with it.
  pump.RunFor(10 * kMin);
  ASSERT_TRUE(history.Append({pump.WallClockMs(), "mains-failed", ""}, nullptr));
  main.cmdHistoryRefresh.Click();
  EXPECT_EQ(Events().front(), S(3643));
  ASSERT_EQ(main.chtHistory.Bands().size(), 1u);
  EXPECT_EQ(main.chtHistory.Bands()[0].toMs, pump.WallClockMs()) << "still on battery: up to now";
  EXPECT_EQ(main.chtHistory.EndMs(), pump.WallClockMs());
}

// The window put away on this tab and opened again later (from the tray)
// shows what happened meanwhile; shown on another tab, it reads nothing.
TEST_F(HistoryTabTest, WindowShownAgainOnTheTabReadsAgain) {
  main.SetVisible(true);
  ShowTab();
  EXPECT_TRUE(Events().empty());
  main.SetVisible(false);
  Add(0, "mains-failed");
  main.SetVisible(true);
  EXPECT_EQ(Events(), (std::vector<std::string>{S(3643)}));

  ASSERT_TRUE(main.SSTab1.SetCurrentTab(0));
  main.SetVisible(false);
  Add(0, "mains-returned");
  main.SetVisible(true);
  EXPECT_EQ(Events().size(), 1u);
}

TEST_F(HistoryTabTest, UnreadableHistorySaysWhyAndLosesNothing) {
  Add(kHour, "mains-failed");
  Add(kHour - kMin, "mains-returned");
  history.failNext = true;
  ShowTab();
  EXPECT_EQ(Note(), S(3633) + " the history could not be read or written");
  EXPECT_TRUE(main.lvwHistory.Rows().empty());
  EXPECT_TRUE(main.chtHistory.Bands().empty());
  EXPECT_TRUE(main.cmdHistoryRefresh.Enabled());
  EXPECT_EQ(history.Rows().size(), 2u);
  EXPECT_TRUE(dialogs.boxes.empty()) << "a line in the tab, no message box";

  main.cmdHistoryRefresh.Click();
  EXPECT_EQ(Events().size(), 2u);
  EXPECT_EQ(Note(), "(hidden)");
}

TEST_F(HistoryTabTest, WithoutAHistoryTheTabSaysSoAndOffersNothing) {
  ctx.history = nullptr;
  ShowTab();
  EXPECT_EQ(Note(), S(3634));
  EXPECT_FALSE(main.cmdHistoryRefresh.Enabled());
  EXPECT_FALSE(main.cmdHistoryExport.Enabled());
  EXPECT_EQ(main.chtHistory.EndMs(), now) << "the empty timeline still shows the period";
  main.cmdHistoryExport.Click();
  EXPECT_TRUE(fileDialogs.calls.empty());
}

TEST_F(HistoryTabTest, ExportWritesThePeriodAsCsv) {
  Add(2 * kDay, "connected", "COM1");  // outside the last day
  Add(kHour, "mains-failed");
  Add(kHour - kMin, "battery-status", "charge, \"low\"");
  ShowTab();
  const auto path = dir / "events.csv";
  fileDialogs.answers.push_back(path.string());
  main.cmdHistoryExport.Click();

  ASSERT_EQ(fileDialogs.calls.size(), 1u);
  const auto& call = fileDialogs.calls[0];
  EXPECT_EQ(call.kind, FileDialogs::Kind::Save);
  EXPECT_EQ(call.settings.title, S(3637));
  EXPECT_EQ(call.settings.filter, S(3638) + " (*.csv)" + std::string("\0*.csv\0", 7) + S(3310) + " (*)" +
                                      std::string("\0*\0", 3));
  EXPECT_EQ(call.settings.defaultExtension, "csv");
  EXPECT_EQ(call.owner, &main);

  EXPECT_EQ(ReadAll(path), "time,event,detail\r\n"
                           "2026-12-17T10:00:00.000+01:00,mains-failed,\r\n"
                           "2026-12-17T10:01:00.000+01:00,battery-status,\"charge, \"\"low\"\"\"\r\n");
  EXPECT_EQ(Note(), S(3635) + " " + path.string());
  EXPECT_TRUE(dialogs.boxes.empty());
}

TEST_F(HistoryTabTest, ExportFailuresSayWhyAndWriteNothing) {
  Add(kHour, "mains-failed");
  ShowTab();
  // Cancelled: nothing at all.
  main.cmdHistoryExport.Click();
  EXPECT_TRUE(dialogs.boxes.empty());

  // A folder that is not there.
  const auto missing = dir / "gone" / "events.csv";
  fileDialogs.answers.push_back(missing.string());
  main.cmdHistoryExport.Click();
  ASSERT_EQ(dialogs.boxes.size(), 1u);
  EXPECT_EQ(dialogs.Last().text, S(3636) + "\r\r" + missing.string() + "\r\rNo such file or directory");
  EXPECT_EQ(dialogs.Last().flags, kMbOk | kMbIconExclamation);
  EXPECT_EQ(Note(), "(hidden)");

  // A history that cannot be read: no file, the reason in the box.
  const auto path = dir / "events.csv";
  std::ofstream(path) << "an earlier export";
  fileDialogs.answers.push_back(path.string());
  history.failNext = true;
  main.cmdHistoryExport.Click();
  ASSERT_EQ(dialogs.boxes.size(), 2u);
  EXPECT_EQ(dialogs.Last().text, S(3636) + "\r\r" + path.string() + "\r\r" + S(3633) +
                                     " the history could not be read or written");
  EXPECT_EQ(ReadAll(path), "an earlier export");
}

}  // namespace
}  // namespace mg::test
