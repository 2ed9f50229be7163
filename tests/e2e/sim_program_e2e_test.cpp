// The simulator program on a real pseudo-terminal, talked to with plain
// POSIX calls as the program's serial layer would: open the port link,
// raw termios, write a command, read the answer.
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/child_process.h"

namespace mg {
namespace {

namespace fs = std::filesystem;

int OpenRaw(const std::string& path) {
  const int fd = open(path.c_str(), O_RDWR | O_NOCTTY);
  if (fd < 0) return -1;
  termios t{};
  tcgetattr(fd, &t);
  cfmakeraw(&t);
  cfsetispeed(&t, B19200);
  cfsetospeed(&t, B19200);
  tcsetattr(fd, TCSANOW, &t);
  return fd;
}

// Writes the command with the program's 30 ms pause after each character,
// then CR; reads until `bytes` bytes came or 3 s passed.
std::string Exchange(int fd, const std::string& cmd, size_t bytes) {
  for (char c : cmd) {
    EXPECT_EQ(write(fd, &c, 1), 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
  }
  EXPECT_EQ(write(fd, "\r", 1), 1);
  std::string got;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  while (got.size() < bytes && std::chrono::steady_clock::now() < end) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 100) > 0) {
      char buf[256];
      const ssize_t n = read(fd, buf, sizeof buf);
      if (n > 0) got.append(buf, static_cast<size_t>(n));
    }
  }
  return got;
}

TEST(SimProgram, AnswersOverAPtyLinkedAsAComPortAndSurvivesReconnects) {
  const TempRoot temp("mg-sim-e2e");
  ASSERT_FALSE(temp.Path().empty());
  const fs::path& root = temp.Path();
  const fs::path link = root / "ports" / "COM3";
  ChildProcess sim;
  ASSERT_TRUE(sim.Start(MG_SIM_PATH, {"--root", root.string(), "--port", "COM3", "--log",
                         (root / "sim.log").string()}));
  const std::string device = sim.FirstLine(5000);
  ASSERT_EQ(device.rfind("/dev/pts/", 0), 0u) << device;
  ASSERT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(fs::read_symlink(link).string(), device);

  for (int round = 0; round < 2; ++round) {  // the program closes and reopens often
    const int fd = OpenRaw(link.string());
    ASSERT_GE(fd, 0);
    const std::string probe = Exchange(fd, "@#", 10);
    EXPECT_NE(probe.find("err02"), std::string::npos) << probe;
    const std::string id = Exchange(fd, "@swrd", 39);
    EXPECT_EQ(id.size(), 39u);
    EXPECT_NE(id.find("V:02.07"), std::string::npos) << id;
    close(fd);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }

  EXPECT_EQ(sim.Stop(), 0);
  EXPECT_FALSE(fs::exists(fs::symlink_status(link))) << "the link goes with the program";
  std::ifstream log(root / "sim.log");
  const std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("\"@swrd\""), std::string::npos) << text;
}

TEST(SimProgram, BootLoaderAndPortLinkRules) {
  const TempRoot temp("mg-sim-e2e");
  ASSERT_FALSE(temp.Path().empty());
  const fs::path& root = temp.Path();
  fs::create_directories(root / "ports");
  // A stale link is replaced ...
  fs::create_symlink("/nonexistent", root / "ports" / "COM1");
  {
    ChildProcess sim;
    ASSERT_TRUE(sim.Start(MG_SIM_PATH, {"--root", root.string(), "--boot-loader", "--full-speed"}));
    const std::string device = sim.FirstLine(5000);
    ASSERT_FALSE(device.empty());
    EXPECT_EQ(fs::read_symlink(root / "ports" / "COM1").string(), device);
    const int fd = OpenRaw((root / "ports" / "COM1").string());
    ASSERT_GE(fd, 0);
    EXPECT_NE(Exchange(fd, "@#", 10).find("err000"), std::string::npos);
    close(fd);
    EXPECT_EQ(sim.Stop(), 0);
  }
  // ... but a file in its place is not, and a bad option is refused.
  { std::ofstream(root / "ports" / "COM2") << "not a link"; }
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--root", root.string(), "--port", "COM2"},
        std::vector<std::string>{"--root", root.string(), "--port", "../x"},
        std::vector<std::string>{"--firmware", "2.7"}}) {
    ChildProcess sim;
    ASSERT_TRUE(sim.Start(MG_SIM_PATH, args));
    EXPECT_EQ(sim.Wait(), 2) << args.back();
  }
  EXPECT_TRUE(fs::is_regular_file(root / "ports" / "COM2"));
}

}  // namespace
}  // namespace mg
