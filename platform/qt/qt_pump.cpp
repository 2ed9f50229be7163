#include "platform/qt/qt_pump.h"

#include <QCoreApplication>
#include <QThread>
#include <QTimer>
#include <chrono>

namespace mg {

QtPump::QtPump() = default;

QtPump::~QtPump() {
  for (auto& [id, e] : timers_) delete e.timer;
}

void QtPump::ProcessEvents() { QCoreApplication::processEvents(QEventLoop::AllEvents); }

void QtPump::Sleep(int ms) {
  if (ms > 0) QThread::msleep(static_cast<unsigned long>(ms));
}

std::int64_t QtPump::NowMs() const {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void QtPump::Post(std::function<void()> fn) {
  QMetaObject::invokeMethod(this, std::move(fn), Qt::QueuedConnection);
}

int QtPump::StartTimer(int intervalMs, std::function<void()> tick) {
  const int id = nextId_++;
  auto* t = new QTimer();
  t->setInterval(intervalMs);
  timers_[id] = Entry{t, false};
  QObject::connect(t, &QTimer::timeout, this, [this, id, tick = std::move(tick)] {
    auto it = timers_.find(id);
    if (it == timers_.end() || it->second.running) return;  // no self re-entry
    it->second.running = true;
    tick();
    it = timers_.find(id);
    if (it != timers_.end()) it->second.running = false;
  });
  t->start();
  return id;
}

void QtPump::StopTimer(int id) {
  auto it = timers_.find(id);
  if (it == timers_.end()) return;
  it->second.timer->stop();
  it->second.timer->deleteLater();
  timers_.erase(it);
}

}  // namespace mg
