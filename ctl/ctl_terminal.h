#pragma once
// What a verb may ask of the terminal its messages go to: whether standard
// error is one (the upgrade then redraws one progress line in place) and
// how wide it is. A run in-process answers for a terminal of its own.

namespace mg::ctl {

class CtlTerminal {
 public:
  virtual ~CtlTerminal() = default;
  // Whether the error stream is a terminal.
  virtual bool ErrIsTerminal() const = 0;
  // Its width in columns (80 when it cannot be told).
  virtual int Columns() const = 0;
};

// The process's own standard error.
class StderrTerminal : public CtlTerminal {
 public:
  bool ErrIsTerminal() const override;
  int Columns() const override;
};

}  // namespace mg::ctl
