/*
 * Queries standard error itself, so redirecting standard output changes neither answer.
 */
#include "ctl/ctl_terminal.h"

#include <sys/ioctl.h>
#include <unistd.h>

namespace mg::ctl {

bool StderrTerminal::ErrIsTerminal() const { return isatty(STDERR_FILENO) == 1; }

int StderrTerminal::Columns() const {
  winsize ws{};
  // A terminal may report 0 columns.
  if (ioctl(STDERR_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0) return ws.ws_col;
  return 80;
}

}  // namespace mg::ctl
