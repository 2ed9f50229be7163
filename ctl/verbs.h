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
//   batteries 0 listed; 1 no battery type is known
//   monitor  0 ended in order by SIGTERM/SIGINT; 1 it could not start
//   upgrade  0 the UPS reported the transfer complete; 1 not connected, a
//            UPS that cannot take an upgrade, the image refused (nothing
//            sent), cancelled by a signal, or any failure of the transfer
// Any verb: 1 when a question came up that nobody answered (no --yes), or
// when a signal cut it short.

#include <ostream>
#include <string>

#include "ctl/ctl_options.h"

namespace mg {
class EventHistory;
}

namespace mg::ctl {

class CtlRig;

int RunStatus(CtlRig& rig, const CtlOptions& o, std::ostream& out, std::ostream& err);
int RunRead(CtlRig& rig, const CtlOptions& o, std::ostream& out, std::ostream& err);
int RunWrite(CtlRig& rig, const CtlOptions& o, std::ostream& out, std::ostream& err);
int RunMonitor(CtlRig& rig, const CtlOptions& o, std::ostream& out, std::ostream& err);
int RunExport(CtlRig& rig, const CtlOptions& o, std::ostream& out, std::ostream& err);
int RunImport(CtlRig& rig, const CtlOptions& o, std::ostream& out, std::ostream& err);
int RunUpgrade(CtlRig& rig, const CtlOptions& o, std::ostream& out, std::ostream& err);
int RunBatteries(CtlRig& rig, const CtlOptions& o, std::ostream& out, std::ostream& err);
// history needs no session (and so stops no monitoring service): it reads
// the store alone. 0 listed (an empty history too); 1 unreadable store.
int RunHistory(EventHistory& history, const CtlOptions& o, std::ostream& out, std::ostream& err);

// The upgrade's image checks, before any session or port: true when FILE
// is a readable upgrade image; otherwise false with the reason on err.
bool CheckUpgradeImage(const CtlOptions& o, std::ostream& err);
// What SIGINT/SIGTERM do during upgrade: the first during the transfer
// cancels it as the Cancel button does; otherwise the session ends.
void InterruptUpgrade(CtlRig& rig, std::ostream& err);

// The common ending of a verb: a signal or an unanswered question turns
// success into failure (with a line on err); otherwise `code`.
int Finish(CtlRig& rig, int code, std::ostream& err);
// The FILE argument as an absolute path (the file dialogs' answers are);
// empty when it cannot be made one.
std::string AbsoluteFile(const CtlOptions& o);

// A JSON string literal for text (quotes, backslash and control characters escaped).
std::string JsonString(const std::string& text);

}  // namespace mg::ctl
