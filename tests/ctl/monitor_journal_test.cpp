// The journal of the program run before shutdown: each outcome one line,
// from real processes run through the session's processes service.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "ctl/ctl_texts.h"
#include "ctl/monitor_journal.h"
#include "platform/linux/process_posix.h"
#include "tests/ctl/ctl_rig.h"
#include "tests/e2e/child_process.h"

namespace mg::ctl {
namespace {

namespace fs = std::filesystem;

fs::path Script(const TempRoot& temp, const char* name, const std::string& body) {
  const fs::path p = temp.Path() / name;
  std::ofstream(p) << "#!/bin/sh\n" << body << "\n";
  chmod(p.c_str(), 0700);
  return p;
}

// The changes as the metrics count them.
struct CountedEvents : JournalEvents {
  std::vector<std::string> counted;
  void Count(std::string_view event) override { counted.emplace_back(event); }
  void Seen(bool, bool, bool, std::int64_t) override {}
};

// A session whose program before shutdown is a real process, with the
// journal attached: the steps reach it through the session's processes.
struct JournalOnRealProcesses {
  Processes& processes() { return *rig.Context().processes; }
  std::string Line(const char* level, int id, std::vector<std::string> args = {}) {
    return std::string("mainsguardctl: ") + level + ": " + Tr(id, args) + "\n";
  }

  PosixProcesses posix;
  test::CtlMachine machine;
  bool real = (machine.processes = &posix) != nullptr;  // before the rig is made
  CtlOptions options;
  std::ostringstream log;
  test::InProcessCtlRig rig{machine, options, log};
  CountedEvents events;
  MonitorJournal journal{rig, log, &events};
};

TEST(JournalProcesses, TellsHowTheProgramBeforeShutdownEnded) {
  const TempRoot temp("mg-journal");
  struct Case {
    const char* name;
    std::string body;
    bool terminate;  // the time limit ran out
    const char* level;
    int end;         // the text of its end
    const char* arg;
  };
  const Case cases[] = {
      {"exits.sh", "exit 3", false, "warning", kTxtProgramEnded, "3"},
      {"succeeds.sh", "exit 0", false, "info", kTxtProgramEnded, "0"},
      {"killed-by-itself.sh", "kill -KILL $$", false, "warning", kTxtProgramSignalled, "9"},
      {"hangs.sh", "exec sleep 30", true, "warning", kTxtProgramKilled, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    JournalOnRealProcesses s;
    Processes& journal = s.processes();
    const fs::path program = Script(temp, c.name, c.body);
    std::string error;
    const std::int64_t handle = journal.Start(program.string(), &error);
    ASSERT_GT(handle, 0) << error;
    if (c.terminate) {
      EXPECT_FALSE(journal.WaitEnded(handle, 0));
      journal.Terminate(handle);
    } else {
      while (!journal.WaitEnded(handle, 100)) {
      }
      EXPECT_TRUE(journal.WaitEnded(handle, 0));  // asked again: told once
    }
    journal.Release(handle);
    const std::vector<std::string> args = c.arg ? std::vector<std::string>{c.arg} : std::vector<std::string>{};
    EXPECT_EQ(s.log.str(), s.Line("info", kTxtProgramStarted, {program.string()}) + s.Line(c.level, c.end, args));
    EXPECT_EQ(s.events.counted, std::vector<std::string>{"program-run"});
  }
}

TEST(JournalProcesses, AProgramThatCannotStartIsAnErrorWithItsReason) {
  JournalOnRealProcesses s;
  std::string error;
  EXPECT_EQ(s.processes().Start("/nonexistent/before-shutdown", &error), 0);
  EXPECT_EQ(s.log.str(), s.Line("error", kTxtProgramNotStarted, {"/nonexistent/before-shutdown", error}));
  EXPECT_TRUE(s.events.counted.empty());  // no program ran
}

}  // namespace
}  // namespace mg::ctl
