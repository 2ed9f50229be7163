#pragma once
// Small widgets for control kinds that Qt has no direct match for: the
// up-down arrows that sit beside their buddy text box, and the round LED.

#include <QColor>
#include <QWidget>

class QToolButton;

namespace mg {

// Two stacked arrow buttons. Pressing and holding repeats, as the classic
// control does. Signals carry +1 (up) or -1 (down).
class UpDownWidget : public QWidget {
  Q_OBJECT
 public:
  explicit UpDownWidget(QWidget* parent = nullptr);
  QToolButton* UpButton() const { return up_; }
  QToolButton* DownButton() const { return down_; }
  QSize sizeHint() const override;

 signals:
  void Stepped(int direction);

 private:
  QToolButton* up_;
  QToolButton* down_;
};

// A round indicator lamp: filled with the colour given, with a dark rim.
class LedWidget : public QWidget {
  Q_OBJECT
 public:
  explicit LedWidget(QWidget* parent = nullptr);
  void SetColor(const QColor& c);
  QColor Color() const { return color_; }
  // What it shows: its colour, grey only when the lamp itself is switched
  // off. A window locked while the UPS is critical keeps showing its lines,
  // which is when they matter most.
  QColor ShownColor() const;
  void SetDiameter(int px);
  void SetRim(int px);
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QColor color_ = Qt::gray;
  int diameter_ = 15;
  int rim_ = 2;
};

}  // namespace mg
