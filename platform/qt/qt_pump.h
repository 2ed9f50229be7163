#pragma once
// The Pump of the running program: Qt's event loop, real sleeps, QTimer.

#include <QObject>
#include <functional>
#include <map>
#include <vector>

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
  // Runs at the top of the application's event loop: not inside one of our
  // waits (ProcessEvents, Sleep) nor inside a modal dialog's own loop.
  void PostIdle(std::function<void()> fn) override;
  int StartTimer(int intervalMs, std::function<void()> tick) override;
  void StopTimer(int id) override;

 private:
  void RunIdle();
  struct Entry {
    QTimer* timer;
    bool running;
  };
  int nextId_ = 1;
  std::map<int, Entry> timers_;
  int waitDepth_ = 0;
  bool idleQueued_ = false;
  std::vector<std::function<void()>> idle_;
};

}  // namespace mg
