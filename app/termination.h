#pragma once
// Turns SIGTERM and SIGINT into a call on the UI thread. The signal handler
// only writes a byte to a pipe; a socket notifier in the event loop reads
// it and runs the callback, where anything may be done safely.

#include <QObject>
#include <functional>

class QSocketNotifier;

namespace mg {

class TerminationWatch : public QObject {
  Q_OBJECT
 public:
  // onSignal runs on the UI thread, once per received signal, while the
  // event loop runs. Only one watch may exist at a time.
  explicit TerminationWatch(std::function<void()> onSignal);
  ~TerminationWatch() override;

 private:
  std::function<void()> onSignal_;
  QSocketNotifier* notifier_ = nullptr;
};

}  // namespace mg
