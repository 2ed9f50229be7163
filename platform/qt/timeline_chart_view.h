#pragma once
// The widget of a TimelineChart model (platform/controls.h): a Qt Charts
// chart with the model's rows as bands over its time axis, the axis marked
// and labelled where the model says, the rows named on the left. Drawn in
// the window's palette and font; the bands in two colours that stay apart
// for colour-blind eyes as well. A band too short to see gets a sliver of
// the axis so that it still shows.

#include <QWidget>
#include <vector>

class QAreaSeries;
class QCategoryAxis;
class QChart;
class QChartView;

namespace mg {

class TimelineChart;

class TimelineChartView : public QWidget {
  Q_OBJECT
 public:
  explicit TimelineChartView(QWidget* parent = nullptr);
  // Draws model's state (replaces everything shown before).
  void Show(const TimelineChart& model);
  QChart* Chart() const { return chart_; }
  QSize sizeHint() const override;

 private:
  void MakeRows(int count);

  QChart* chart_;
  QChartView* view_;
  // Made once and refilled on every change: a chart that has axes or
  // series taken away keeps drawing their labels until it is laid out anew.
  QCategoryAxis* x_;
  QCategoryAxis* y_;
  std::vector<QAreaSeries*> rows_;
};

}  // namespace mg
