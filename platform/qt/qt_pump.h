#pragma once
// The Pump of the running program: Qt's event loop, real sleeps, QTimer.

#include <QObject>
#include <map>

#include "platform/pump.h"

class QTimer;

namespace mg {

class QtPump : public QObject, public Pump {
  Q_OBJECT
 public:
  QtPump();
  ~QtPump() override;
  void ProcessEvents() override;
  void Sleep(int ms) override;
  std::int64_t NowMs() const override;
  void Post(std::function<void()> fn) override;
  int StartTimer(int intervalMs, std::function<void()> tick) override;
  void StopTimer(int id) override;

 private:
  struct Entry {
    QTimer* timer;
    bool running;
  };
  int nextId_ = 1;
  std::map<int, Entry> timers_;
};

}  // namespace mg
