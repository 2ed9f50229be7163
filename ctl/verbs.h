#pragma once
// The verbs of mainsguardctl on a started CtlRig. Each returns the exit
// status (ctl_options.h) and writes its result on `out`, its messages on
// `err` (one line each, "mainsguardctl: <level>: ...").
//
//   status   0 connected; 1 the UPS does not answer
//   read     0 read; 1 not connected, boot loader, or the read failed
//   write    0 every value written and read back as given; 1 not connected,
//            a value the window cannot take, the input rules refused
//            (nothing stored), or a value that did not take (each named)
//   monitor  0 ended in order by SIGTERM/SIGINT; 1 it could not start
// Any verb: 1 when a question came up that nobody answered (no --yes), or
// when a signal cut it short.

#include <ostream>

#include "ctl/ctl_options.h"

namespace mg::ctl {

class CtlRig;

int RunStatus(CtlRig& rig, const CtlOptions& o, std::ostream& out, std::ostream& err);
int RunRead(CtlRig& rig, const CtlOptions& o, std::ostream& out, std::ostream& err);
int RunWrite(CtlRig& rig, const CtlOptions& o, std::ostream& out, std::ostream& err);
int RunMonitor(CtlRig& rig, const CtlOptions& o, std::ostream& out, std::ostream& err);
int RunExport(CtlRig& rig, const CtlOptions& o, std::ostream& out, std::ostream& err);
int RunImport(CtlRig& rig, const CtlOptions& o, std::ostream& out, std::ostream& err);

// A JSON string literal for text (quotes, backslash and control characters escaped).
std::string JsonString(const std::string& text);

}  // namespace mg::ctl
