// The history tab on screen: the timeline's bands and axis marks reach the
// chart, the events the table, the note line shows when there is nothing
// to list; in both languages, with pictures of a rehearsed outage in
// <build>/screenshots/history_<language>.png for people to look at.
#include <gtest/gtest.h>

#include <QApplication>
#include <QAreaSeries>
#include <QCategoryAxis>
#include <QChart>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QLineSeries>
#include <QTabWidget>
#include <QTableWidget>
#include <memory>

#include "platform/fake/memory_history.h"
#include "platform/fake/virtual_pump.h"
#include "platform/linux/strings_file.h"
#include "platform/qt/main_window_view.h"
#include "platform/qt/timeline_chart_view.h"
#include "platform/qt/view_binder.h"
#include "shell/app_context.h"
#include "shell/frm_main.h"
#include "shell/history_tab.h"
#include "support/language.h"

namespace mg {
namespace {

constexpr std::int64_t kMin = 60 * 1000;
constexpr std::int64_t kHour = 60 * kMin;

// Runs the history tab on a virtual clock and an in-memory history. A test may call
// RehearsedOutage before Open, so that the refresh in Open finds the events, or after it, to see
// the empty tab first.
class HistoryViewTest : public ::testing::Test {
 protected:
  // The context is filled before anything uses it, and the captions are translated and the tab
  // attached before the view is built from the form. Table and Chart need the binder set here, so
  // they may only be called after Open.
  void Open(const char* languageFile) {
    ctx.pump = &pump;
    ctx.main = &form;
    ctx.history = &history;
    ctx.texts = TextState{.source = &files, .programDirectory = MG_SOURCE_DATA_DIR, .languageFile = languageFile};
    TranslateForm(ctx.texts, form);
    AttachHistoryTab(ctx);
    view = CreateMainWindowView(form);
    binder = MainWindowBinder(view.get());
    form.SetVisible(true);
    (void)form.SSTab1.SetCurrentTab(kTabHistory);
    RefreshHistoryTab(ctx, form);
    QApplication::processEvents();
  }
  // An afternoon's outage: the mains fail, the battery runs low, the
  // program shuts the machine down; it starts again and finds the mains back.
  void RehearsedOutage() {
    // Ages are subtracted from one reading of the clock, so a smaller age is a later event: 9 h
    // less 4 min is 4 minutes after the failure 9 h ago. The rows run from oldest to newest.
    const std::int64_t now = pump.WallClockMs();
    const struct {
      std::int64_t ago;
      const char* event;
      const char* detail;
    } rows[] = {
        {20 * kHour, "settings-applied", ""},
        {9 * kHour, "mains-failed", ""},
        {9 * kHour - 4 * kMin, "mains-returned", ""},
        {5 * kHour, "mains-failed", ""},
        {5 * kHour - 1 * kMin, "countdown-started", "5 min"},
        {5 * kHour - 38 * kMin, "critical-began", ""},
        {5 * kHour - 39 * kMin, "program-run", "/usr/local/bin/save-work"},
        {5 * kHour - 40 * kMin, "shutdown-requested", "poweroff"},
        {3 * kHour, "connected", "COM1"},
        {3 * kHour - 1 * kMin, "battery-status", "charging"},
        {20 * kMin, "mains-failed", ""},
    };
    // A failed assertion here leaves only this helper; the test itself goes on.
    for (const auto& r : rows) ASSERT_TRUE(history.Append({now - r.ago, r.event, r.detail}, nullptr));
  }
  QTableWidget* Table() { return qobject_cast<QTableWidget*>(binder->WidgetOf(form.lvwHistory)); }
  TimelineChartView* Chart() { return qobject_cast<TimelineChartView*>(binder->WidgetOf(form.chtHistory)); }
  void Save(const QString& name) {
    const QString dir = QStringLiteral(MG_BINARY_DIR "/screenshots");
    ASSERT_TRUE(QDir().mkpath(dir));
    EXPECT_TRUE(view->grab().save(dir + "/" + name));
  }

  VirtualPump pump;
  MemoryHistory history;
  FileLanguageStrings files;
  AppContext ctx;
  frmMain form;
  // Declared after the form, so it is destroyed before the form it shows. The binder is a plain
  // pointer obtained from the view and is not owned here.
  std::unique_ptr<QWidget> view;
  ViewBinder* binder = nullptr;
};

TEST_F(HistoryViewTest, BandsAndEventsReachTheChartAndTheTable) {
  RehearsedOutage();
  Open("\\languageENG.dll");
  QTableWidget* table = Table();
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->rowCount(), form.lvwHistory.RowCount());
  EXPECT_EQ(table->rowCount(), 11);
  EXPECT_EQ(table->horizontalHeaderItem(1)->text(), "Event");
  // The newest event, the failure 20 minutes ago, is expected on top; the oldest is
  // settings-applied.
  EXPECT_EQ(table->item(0, 1)->text(), "Mains power failed");
  EXPECT_FALSE(binder->WidgetOf(form.labHistoryNote)->isVisible());

  ASSERT_NE(Chart(), nullptr);
  // One area series per row of the chart, indexed by the row constants.
  const auto series = Chart()->Chart()->series();
  ASSERT_EQ(series.size(), 2);
  auto* battery = qobject_cast<QAreaSeries*>(series[kHistoryRowOnBattery]);
  ASSERT_NE(battery, nullptr);
  EXPECT_EQ(battery->name(), "On battery");
  // Three intervals on battery, four points each, and the row's two ends.
  EXPECT_EQ(battery->upperSeries()->count(), 3 * 4 + 2);
  const std::int64_t now = pump.WallClockMs();
  // With 3 * 4 + 2 = 14 points the last index is 13, the row's right end. The exact comparison
  // needs a clock that reads the same as when the timeline was built.
  EXPECT_EQ(battery->upperSeries()->at(13).x(), static_cast<qreal>(now));
  const auto axes = Chart()->Chart()->axes(Qt::Horizontal);
  ASSERT_EQ(axes.size(), 1);
  auto* x = qobject_cast<QCategoryAxis*>(axes[0]);
  // The marks inside the period, and the unlabelled right edge (now).
  int inside = 0;
  // Each comparison adds 0 or 1. Marks exactly on the start or on now are not counted, so the
  // right edge can be added once below.
  for (const auto& t : form.chtHistory.Ticks()) inside += t.atMs > form.chtHistory.StartMs() && t.atMs < now;
  EXPECT_GE(inside, 7);
  EXPECT_EQ(x->categoriesLabels().size(), inside + 1);
  Save("history_english.png");
}

// Begins with an empty history to see the note, then adds the events and expects the note to go.
TEST_F(HistoryViewTest, GermanAndEmptyPeriodShowTheNoteLine) {
  Open("\\languageGER.dll");
  EXPECT_EQ(Table()->rowCount(), 0);
  auto* note = qobject_cast<QLabel*>(binder->WidgetOf(form.labHistoryNote));
  EXPECT_TRUE(note->isVisible());
  EXPECT_EQ(note->text(), "In diesem Zeitraum wurden keine Ereignisse aufgezeichnet.");
  EXPECT_EQ(Table()->horizontalHeaderItem(0)->text(), "Zeit");
  Save("history_german_empty.png");

  RehearsedOutage();
  // RehearsedOutage only writes to the history. The test makes no refresh call of its own, so
  // choosing another range has to reload the table and hide the note.
  ASSERT_TRUE(form.cboHistoryRange.SetListIndex(static_cast<int>(HistoryRange::kWeek)));
  QApplication::processEvents();
  EXPECT_FALSE(note->isVisible());
  EXPECT_EQ(Table()->item(0, 1)->text(), "Netzausfall");
  Save("history_german_week.png");
}

}  // namespace
}  // namespace mg
