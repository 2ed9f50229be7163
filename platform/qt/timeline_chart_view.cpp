#include "platform/qt/timeline_chart_view.h"

#include <QAreaSeries>
#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QGraphicsLayout>
#include <QLineSeries>
#include <QVBoxLayout>
#include <algorithm>

#include "platform/controls.h"

namespace mg {

namespace {

// Amber and vermilion: apart in every common kind of colour blindness.
const QColor kRowColours[] = {QColor(0xE6, 0x9F, 0x00), QColor(0xD5, 0x5E, 0x00)};

QColor RowColour(int row) {
  return kRowColours[static_cast<std::size_t>(row) % std::size(kRowColours)];
}

// Empties a category axis (its labels are its keys).
void ClearCategories(QCategoryAxis* axis) {
  for (const QString& label : axis->categoriesLabels()) axis->remove(label);
}

}  // namespace

TimelineChartView::TimelineChartView(QWidget* parent)
    : QWidget(parent), chart_(new QChart), x_(new QCategoryAxis), y_(new QCategoryAxis) {
  chart_->legend()->hide();
  chart_->setBackgroundRoundness(0);
  // Room on the right for half a label at the right edge's mark.
  const int halfLabel = fontMetrics().horizontalAdvance(QStringLiteral("00.00.")) / 2;
  chart_->setMargins(QMargins(4, 4, halfLabel + 4, 4));
  chart_->setBackgroundBrush(palette().base());
  chart_->setBackgroundPen(QPen(palette().mid().color()));
  x_->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
  y_->setGridLineVisible(false);
  const QColor text = palette().windowText().color();
  for (QCategoryAxis* axis : {x_, y_}) {
    axis->setLabelsColor(text);
    axis->setLabelsFont(font());
    axis->setLinePenColor(palette().mid().color());
    axis->setGridLineColor(palette().midlight().color());
  }
  chart_->addAxis(x_, Qt::AlignBottom);
  chart_->addAxis(y_, Qt::AlignLeft);
  chart_->layout()->setContentsMargins(0, 0, 0, 0);
  view_ = new QChartView(chart_, this);
  view_->setRenderHint(QPainter::Antialiasing);
  // The chart is the whole widget: no frame or background of the view
  // around it.
  view_->setFrameShape(QFrame::NoFrame);
  view_->setBackgroundBrush(palette().base());
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(view_);
}

QSize TimelineChartView::sizeHint() const { return {480, 150}; }

void TimelineChartView::MakeRows(int count) {
  if (static_cast<int>(rows_.size()) == count) return;
  chart_->removeAllSeries();
  rows_.clear();
  for (int r = 0; r < count; ++r) {
    auto* upper = new QLineSeries;
    auto* lower = new QLineSeries;
    auto* area = new QAreaSeries(upper, lower);
    upper->setParent(area);
    lower->setParent(area);
    const QColor colour = RowColour(r);
    area->setBrush(colour);
    area->setPen(QPen(colour.darker(130), 1));
    chart_->addSeries(area);
    area->attachAxis(x_);
    area->attachAxis(y_);
    rows_.push_back(area);
  }
}

void TimelineChartView::Show(const TimelineChart& model) {
  const auto& captions = model.RowCaptions();
  const int rows = std::max<int>(1, static_cast<int>(captions.size()));
  const qreal start = static_cast<qreal>(model.StartMs());
  const qreal end = std::max(static_cast<qreal>(model.EndMs()), start + 1);
  // A band shorter than this (a moment) is widened to it, so it shows.
  const qreal sliver = (end - start) / 400;

  ClearCategories(x_);
  x_->setStartValue(start);
  for (const TimelineChart::Tick& t : model.Ticks()) {
    const qreal at = static_cast<qreal>(t.atMs);
    if (at > start && at < end) x_->append(QString::fromStdString(t.label), at);
  }
  x_->append(QStringLiteral(" "), end);  // the right edge (now), unlabelled
  x_->setRange(start, end);
  ClearCategories(y_);
  y_->setStartValue(0);
  for (int r = rows - 1; r >= 0; --r) {  // row 0 at the top
    y_->append(r < static_cast<int>(captions.size()) ? QString::fromStdString(captions[r]) : QString(), rows - r);
  }
  y_->setRange(0, rows);

  MakeRows(rows);
  for (int r = 0; r < rows; ++r) {
    // A row is a step line over its base: up at each band's start, down at
    // its end.
    const qreal base = rows - r - 0.8;
    const qreal top = rows - r - 0.2;
    QList<QPointF> upper{{start, base}};
    qreal reached = start;
    for (const TimelineChart::Band& b : model.Bands()) {
      if (b.row != r) continue;
      qreal from = std::max(static_cast<qreal>(b.fromMs), reached);
      qreal to = std::min(std::max(static_cast<qreal>(b.toMs), from + sliver), end);
      from = std::min(from, to);
      upper << QPointF(from, base) << QPointF(from, top) << QPointF(to, top) << QPointF(to, base);
      reached = to;
    }
    upper << QPointF(end, base);
    rows_[r]->upperSeries()->replace(upper);
    rows_[r]->lowerSeries()->replace(QList<QPointF>{{start, base}, {end, base}});
    rows_[r]->setName(r < static_cast<int>(captions.size()) ? QString::fromStdString(captions[r]) : QString());
  }
}

}  // namespace mg
