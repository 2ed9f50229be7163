// mainsguardctl end to end: a temporary machine root, the simulator program
// on its COM1 (a pseudo-terminal, or a network serial port with --listen),
// and one-shot runs of mainsguardctl with their output and exit status.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/e2e/child_process.h"
#include "tests/e2e/log_lines.h"
#include "tests/e2e/network_sim.h"
#include "tests/e2e/stored_settings.h"

namespace mg {

struct CtlResult {
  int code;
  std::string out, err;
};

class CtlE2ETest : public ::testing::Test {
 protected:
  static bool Built() { return !std::string(MG_CTL_PATH).empty() && !std::string(MG_SIM_PATH).empty(); }

  void SetUp() override {
    if (!Built()) GTEST_SKIP() << "mainsguardctl or the simulator not built";
    ASSERT_FALSE(temp.Path().empty());
  }
  // The simulator on COM1 of the temporary root (a pseudo-terminal), with
  // `extra` options.
  void StartSim(std::vector<std::string> extra = {}) {
    std::vector<std::string> args{"--root", root(), "--port", "COM1", "--reply-latency", "0",
                                  "--log", (temp.Path() / "sim.log").string()};
    args.insert(args.end(), extra.begin(), extra.end());
    ASSERT_TRUE(sim.Start(MG_SIM_PATH, args));
    ASSERT_TRUE(sim.WaitFor("\n", 5000)) << "the simulator printed no device";
  }
  // The simulator as a network serial server on a free loopback port; its
  // lines take commands on its standard input (Say).
  void StartNetworkSim(std::vector<std::string> extra = {}) {
    ASSERT_TRUE(networkSim.Start(temp.Path(), std::move(extra))) << networkSim.proc.Seen();
  }
  // A command to the network simulator; true once it answered.
  bool Say(const std::string& command) {
    ChildProcess& p = networkSim.proc;
    const std::size_t from = p.Seen().size();
    return p.Send(command + "\n") && p.WaitFor("\n", 5000, from);
  }

  std::vector<std::string> Env(std::vector<std::string> more = {}) const {
    more.push_back("XDG_CONFIG_HOME=" + (temp.Path() / "config").string());
    more.push_back("MAINSGUARD_ROOT=");
    return more;
  }
  // mainsguardctl with --root (unless withRoot is false), to its end.
  CtlResult Run(std::vector<std::string> args, bool withRoot = true) {
    if (withRoot) args.insert(args.begin(), {"--root", root()});
    ChildProcess p;
    p.NullInput();
    p.CaptureErr();
    EXPECT_TRUE(p.Start(MG_CTL_PATH, args, Env()));
    const int code = p.Wait(60000);
    return {code, p.Seen(), p.SeenErr()};
  }
  // mainsguardctl running on, its output on pipes.
  void StartCtl(ChildProcess& p, std::vector<std::string> args, std::vector<std::string> env = {}) {
    args.insert(args.begin(), {"--root", root()});
    p.NullInput();
    p.CaptureErr();
    ASSERT_TRUE(p.Start(MG_CTL_PATH, args, Env(std::move(env))));
  }

  // Every value of the settings store, one line each, in a fixed order.
  std::string StoreDump() const { return mg::StoreDump(temp.Path()); }

  std::string root() const { return temp.Path().string(); }

  TempRoot temp{"mg-ctl-e2e"};
  ChildProcess sim;        // StartSim
  NetworkSim networkSim;   // StartNetworkSim
};

}  // namespace mg
