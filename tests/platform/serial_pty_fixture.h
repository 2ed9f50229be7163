#pragma once
// A temporary machine root whose ports/COM1 links to the slave side of a
// fresh pseudo-terminal; the test plays the UPS on the master side.

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include <gtest/gtest.h>

namespace mg::testing {

class PtyRoot : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/mg-serial-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    root_ = tmpl;
    std::filesystem::create_directories(root_ + "/ports");
    char name[256];
    ASSERT_EQ(openpty(&master_, &slave_, name, nullptr, nullptr), 0);
    slaveName_ = name;
    fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
    Link("COM1", slaveName_);
  }
  void TearDown() override {
    if (master_ >= 0) close(master_);
    if (slave_ >= 0) close(slave_);
    std::filesystem::remove_all(root_);
  }

  void Link(const std::string& port, const std::string& target) {
    std::filesystem::create_symlink(target, root_ + "/ports/" + port);
  }
  void CloseMaster() {
    close(master_);
    master_ = -1;
  }

  // Reads from the master until n bytes came or a few seconds passed.
  std::string ReadMaster(size_t n) {
    std::string got;
    WaitFor([&] {
      char buf[65536];
      ssize_t r;
      while ((r = read(master_, buf, sizeof buf)) > 0) got.append(buf, static_cast<size_t>(r));
      return got.size() >= n;
    });
    return got;
  }
  void WriteMaster(const std::string& bytes) {
    ASSERT_EQ(write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }

  // The kernel moves pty bytes asynchronously: wait (briefly, in real time)
  // for a condition instead of asserting it at once.
  static bool WaitFor(const std::function<bool()>& pred) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!pred()) {
      if (std::chrono::steady_clock::now() > until) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }

  std::string root_;
  std::string slaveName_;
  int master_ = -1;
  int slave_ = -1;
};

}  // namespace mg::testing
