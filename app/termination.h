#pragma once
// Turns SIGTERM and SIGINT into a call on the UI thread: a socket notifier
// in the event loop watches the signal pipe and runs the callback, where
// anything may be done safely.

#include <QObject>
#include <functional>

#include "platform/linux/termination_signals.h"

class QSocketNotifier;

namespace mg {

class TerminationWatch : public QObject {
  Q_OBJECT
 public:
  // onSignal runs on the UI thread while the event loop runs, once for the
  // signals that arrived since it last ran. Only one watch may exist at a
  // time.
  explicit TerminationWatch(std::function<void()> onSignal);
  ~TerminationWatch() override;

 private:
  std::function<void()> onSignal_;
  TerminationSignals signals_;
  QSocketNotifier* notifier_ = nullptr;
};

}  // namespace mg
