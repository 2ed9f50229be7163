/*
 * Connects the signal pipe's descriptor to a Qt notifier whose handler runs the stored callback.
 */
#include "app/termination.h"

#include <QSocketNotifier>

namespace mg {

TerminationWatch::TerminationWatch(std::function<void()> onSignal) : onSignal_(std::move(onSignal)) {
  // Without a descriptor, notifier_ stays null and the callback never runs.
  if (signals_.ReadFd() < 0) return;
  notifier_ = new QSocketNotifier(signals_.ReadFd(), QSocketNotifier::Read, this);
  connect(notifier_, &QSocketNotifier::activated, this, [this] {
    if (signals_.Take() > 0 && onSignal_) onSignal_();
  });
}

TerminationWatch::~TerminationWatch() {
  // The notifier goes before the pipe it watches.
  delete notifier_;
  notifier_ = nullptr;
}

}  // namespace mg
