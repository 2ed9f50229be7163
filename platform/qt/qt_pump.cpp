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

void QtPump::ProcessEvents() {
  ++waitDepth_;
  QCoreApplication::processEvents(QEventLoop::AllEvents);
  --waitDepth_;
}

void QtPump::Sleep(int ms) {
  if (ms > 0) QThread::msleep(static_cast<unsigned long>(ms));
}

void QtPump::PostIdle(std::function<void()> fn) {
  idle_.push_back(std::move(fn));
  if (idleQueued_) return;
  idleQueued_ = true;
  QTimer::singleShot(0, this, [this] { RunIdle(); });
}

void QtPump::RunIdle() {
  // The application's own loop is level 1; a modal dialog runs a loop of
  // its own above it, and our waits pump from inside a handler. Either
  // means a handler is still on the stack: look again shortly.
  if (waitDepth_ > 0 || QThread::currentThread()->loopLevel() > 1) {
    QTimer::singleShot(5, this, [this] { RunIdle(); });
    return;
  }
  idleQueued_ = false;
  std::vector<std::function<void()>> tasks;
  tasks.swap(idle_);
  for (auto& t : tasks) t();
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
    const std::int64_t started = NowMs();
    tick();
    it = timers_.find(id);
    if (it == timers_.end()) return;
    it->second.running = false;
    // A handler that ran past its next tick gets no catch-up tick (Qt
    // would deliver one overdue timeout at once): the interval starts anew
    // from here, as on the virtual pump.
    if (NowMs() - started >= it->second.timer->interval()) it->second.timer->start();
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
