// FlockInstanceLock: one holder per lock file, also when processes race.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "platform/linux/instance_lock.h"

namespace mg {
namespace {

namespace fs = std::filesystem;

// The lock file lives in a new directory for each test, so neither a running program nor another
// test run can hold it.
class InstanceLockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/mg_lock_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    root_ = tmpl;
    path_ = FlockInstanceLock::PathFor(root_);
  }
  void TearDown() override { fs::remove_all(root_); }
  std::string root_;
  std::string path_;
};

TEST_F(InstanceLockTest, OneHolderAtATimeAndFreedWithTheHolder) {
  // The effective user id is part of the name, so different users sharing a root do not block each
  // other.
  EXPECT_EQ(path_, root_ + "/instance-" + std::to_string(geteuid()) + ".lock");
  auto first = std::make_unique<FlockInstanceLock>(path_);
  // Two objects within one process compete just as two processes would.
  FlockInstanceLock second(path_);
  EXPECT_TRUE(first->TryAcquire());
  EXPECT_TRUE(first->TryAcquire());  // asking again keeps it
  EXPECT_FALSE(second.TryAcquire());
  // Losing to another holder is a normal outcome and leaves no error text.
  EXPECT_TRUE(second.Error().empty());
  first.reset();
  EXPECT_TRUE(second.TryAcquire());
  std::string pid;
  std::ifstream(path_) >> pid;
  EXPECT_EQ(pid, std::to_string(getpid()));
}

TEST_F(InstanceLockTest, AnUnusableLockFileDoesNotKeepTheProgramFromRunning) {
  // The directory is missing, so no lock can be taken. TryAcquire still returns true, and only
  // Error tells this apart from a lock really held.
  FlockInstanceLock lock(root_ + "/no/such/dir/instance.lock");
  EXPECT_TRUE(lock.TryAcquire());
  EXPECT_NE(lock.Error().find("no/such/dir"), std::string::npos) << lock.Error();
}

// Processes that start at the same moment: exactly one wins each round,
// and the lock is free again once the winner has exited.
TEST_F(InstanceLockTest, ProcessesStartingTogetherGetExactlyOneWinner) {
  constexpr int kProcesses = 6;
  for (int round = 0; round < 3; ++round) {
    int go[2], results[2], release[2];
    ASSERT_EQ(pipe(go), 0);
    ASSERT_EQ(pipe(results), 0);
    ASSERT_EQ(pipe(release), 0);
    std::vector<pid_t> children;
    for (int i = 0; i < kProcesses; ++i) {
      const pid_t pid = fork();
      ASSERT_GE(pid, 0);
      if (pid == 0) {
        // read reports EOF only when no process has the write end open, so each child must close
        // its inherited copy or the start signal would never come.
        close(go[1]);
        close(results[0]);
        close(release[1]);
        char c;
        if (read(go[0], &c, 1) != 0) _exit(3);  // wait for the start signal (EOF)
        FlockInstanceLock lock(path_);
        const char won = lock.TryAcquire() ? 'W' : 'L';
        if (write(results[1], &won, 1) != 1) _exit(3);
        // Winner and losers all wait here. If the winner left early, a slower child could take the
        // freed lock and the round would count two winners.
        if (read(release[0], &c, 1) != 0) _exit(3);  // hold until released
        // _exit runs no destructors, so the lock is released by the end of the process and not by
        // the lock object.
        _exit(0);
      }
      children.push_back(pid);
    }
    close(go[0]);
    close(results[1]);
    close(release[0]);
    close(go[1]);  // all start now
    int winners = 0;
    for (int i = 0; i < kProcesses; ++i) {
      char c = 0;
      // Every result is read before the release below, so all attempts fall within the winner's
      // hold.
      ASSERT_EQ(read(results[0], &c, 1), 1);
      winners += c == 'W';
    }
    close(release[1]);
    for (pid_t pid : children) {
      int status = 0;
      ASSERT_EQ(waitpid(pid, &status, 0), pid);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    close(results[0]);
    EXPECT_EQ(winners, 1) << "round " << round;
  }
  FlockInstanceLock after(path_);
  EXPECT_TRUE(after.TryAcquire());
}

}  // namespace
}  // namespace mg
