// The service manager over systemctl: the state table, and a client that
// answers, refuses, hangs or is missing (a script stands in for it; this
// machine has no systemd).
#include "platform/linux/systemctl_services.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tests/e2e/child_process.h"

namespace mg {
namespace {

TEST(SystemctlServices, UnitStatesMapToTheStateTexts) {
  struct Case {
    const char* load;
    const char* active;
    std::string_view text;
  };
  // Both columns count: "inactive" means stopped for a loaded unit but gives no text for one that
  // was not found. An active state outside the known ones gives the empty text too, rather than a
  // guess.
  const Case cases[] = {
      {"loaded", "active", kServiceRunning},           {"loaded", "reloading", kServiceRunning},
      {"loaded", "activating", kServiceStartPending},  {"loaded", "deactivating", kServiceStopPending},
      {"loaded", "inactive", kServiceStopped},         {"loaded", "failed", kServiceStopped},
      {"loaded", "maintenance", ""},                   {"not-found", "inactive", ""},
      {"", "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SystemctlServiceManager::StateText(c.load, c.active), c.text) << c.load << " " << c.active;
  }
}

class FakeClient : public ::testing::Test {
 protected:
  // A stand-in client: a shell script with `body`.
  std::string Client(const std::string& body) {
    // Each call writes the same path, so a second script in one test replaces the first, also for
    // a manager made earlier.
    const std::string path = (temp.Path() / "systemctl").string();
    // The temporary stream closes at the end of the statement, so the script is complete and no
    // longer open for writing when it is run.
    std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
    chmod(path.c_str(), 0755);
    return path;
  }
  TempRoot temp{"mg-systemctl"};
};

TEST_F(FakeClient, StatusComesFromLoadAndActiveState) {
  // The script takes its last argument as the unit and exits with 9 unless the first is "show", so
  // the test also fixes where these two stand in the call.
  SystemctlServiceManager m(Client(
      "[ \"$1\" = show ] || exit 9\n"
      "for a; do last=$a; done\n"
      "if [ \"$last\" = mainsguard-monitor.service ]; then\n"
      "  printf 'LoadState=loaded\\nActiveState=activating\\n'\n"
      "else printf 'LoadState=not-found\\nActiveState=inactive\\n'; fi"));
  EXPECT_EQ(m.Status("host", "mainsguard-monitor.service"), kServiceStartPending);
  EXPECT_EQ(m.Status("host", "other.service"), "");
  EXPECT_EQ(m.Status("host", ""), "");
}

TEST_F(FakeClient, RequestsGoWithoutBlockingAndRefusalsCarryTheReason) {
  // Each call adds its arguments to a file beside the script. A stop also fails, with its reason
  // on stderr.
  SystemctlServiceManager m(Client(
      "echo \"$@\" >> \"$(dirname \"$0\")/calls\"\n"
      "[ \"$1\" = stop ] && { echo 'Failed to stop x.service: Access denied' >&2; exit 4; }\n"
      "exit 0"));
  EXPECT_EQ(m.Start("host", "x.service"), "");
  // The text returned is what the client wrote to stderr, without the newline that echo adds. An
  // empty text, as for the start above, means the request was accepted.
  EXPECT_EQ(m.Stop("host", "x.service"), "Failed to stop x.service: Access denied");
  std::ifstream calls(temp.Path() / "calls");
  std::string first;
  std::getline(calls, first);
  // Only the first call, the start, is read back. --no-block returns once the job is queued,
  // --no-ask-password keeps the client from waiting at a prompt, and "--" keeps a unit name with a
  // leading dash from being read as an option.
  EXPECT_EQ(first, "start --no-block --no-ask-password -- x.service");
}

TEST_F(FakeClient, AClientThatHangsIsCutOffAndCountsAsNoAnswer) {
  SystemctlServiceManager m(Client("sleep 30"), 200);
  EXPECT_EQ(m.Status("host", "x.service"), "");
  // For a stop the empty text would mean success, so a client that was cut off must give some
  // text.
  EXPECT_NE(m.Stop("host", "x.service"), "");
  const BoundedRun r = RunBounded({Client("echo partial; sleep 30")}, 200);
  // A run that was cut off counts as not run, yet the output written before the cut is kept.
  EXPECT_FALSE(r.ran);
  EXPECT_EQ(r.out, "partial\n");
}

TEST_F(FakeClient, AMissingClientOrOneThatFailsGivesTheEmptyText) {
  SystemctlServiceManager missing((temp.Path() / "no-such-client").string());
  EXPECT_EQ(missing.Status("host", "x.service"), "");
  EXPECT_NE(missing.Start("host", "x.service"), "");
  SystemctlServiceManager failing(Client("echo 'System has not been booted with systemd' >&2; exit 1"));
  EXPECT_EQ(failing.Status("host", "x.service"), "");
  // The same failure shows as the empty text in a status and as the client's own message in a
  // request.
  EXPECT_EQ(failing.Stop("host", "x.service"), "System has not been booted with systemd");
}

// The real client on this machine (no systemd, or a systemd without the
// unit): no state, and no hang.
TEST(SystemctlServices, TheRealClientWithoutTheUnitAnswersEmpty) {
  SystemctlServiceManager m;
  EXPECT_EQ(m.Status("host", "mainsguard-test-no-such-unit.service"), "");
}

}  // namespace
}  // namespace mg
