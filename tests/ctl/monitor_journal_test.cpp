// The journal of the program run before shutdown: each outcome one line,
// from real processes. Without language tables a text shows as its id
// ("[3053]") followed by its arguments.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "ctl/monitor_journal.h"
#include "platform/linux/process_posix.h"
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

TEST(JournalProcesses, TellsHowTheProgramBeforeShutdownEnded) {
  const TempRoot temp("mg-journal");
  struct Case {
    const char* name;
    std::string body;
    bool terminate;   // the time limit ran out
    const char* end;  // the line of its end
  };
  const Case cases[] = {
      {"exits.sh", "exit 3", false, "mainsguardctl: warning: [3053] 3\n"},
      {"succeeds.sh", "exit 0", false, "mainsguardctl: info: [3053] 0\n"},
      {"killed-by-itself.sh", "kill -KILL $$", false, "mainsguardctl: warning: [3054] 9\n"},
      {"hangs.sh", "exec sleep 30", true, "mainsguardctl: warning: [3055]\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PosixProcesses posix;
    std::ostringstream log;
    JournalProcesses journal(posix, log);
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
    EXPECT_EQ(log.str(), "mainsguardctl: info: [3051] " + program.string() + "\n" + c.end);
  }
}

// The changes as the metrics count them.
struct CountedEvents : JournalEvents {
  std::vector<std::string> counted;
  void Count(std::string_view event) override { counted.emplace_back(event); }
  void Seen(bool, bool, bool, std::int64_t) override {}
};

TEST(JournalProcesses, AProgramThatCannotStartIsAnErrorWithItsReason) {
  PosixProcesses posix;
  std::ostringstream log;
  JournalProcesses journal(posix, log);
  CountedEvents events;
  journal.SetEvents(&events);
  std::string error;
  EXPECT_EQ(journal.Start("/nonexistent/before-shutdown", &error), 0);
  EXPECT_EQ(log.str(), "mainsguardctl: error: [3052] /nonexistent/before-shutdown " + error + "\n");
  EXPECT_TRUE(events.counted.empty());  // no program ran
}

TEST(JournalProcesses, CountsEachProgramThatStarted) {
  const TempRoot temp("mg-journal");
  PosixProcesses posix;
  std::ostringstream log;
  JournalProcesses journal(posix, log);
  CountedEvents events;
  journal.SetEvents(&events);
  const fs::path program = Script(temp, "runs.sh", "exit 0");
  std::string error;
  const std::int64_t handle = journal.Start(program.string(), &error);
  ASSERT_GT(handle, 0) << error;
  while (!journal.WaitEnded(handle, 100)) {
  }
  journal.Release(handle);
  EXPECT_EQ(events.counted, std::vector<std::string>{"program-run"});
}

}  // namespace
}  // namespace mg::ctl
