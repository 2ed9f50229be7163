// mainsguardctl end to end: a temporary machine root, the simulator program
// on its COM1 (a pseudo-terminal, or a network serial port with --listen),
// and one-shot runs of mainsguardctl with their output and exit status.
#pragma once

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/e2e/child_process.h"
#include "tests/e2e/network_sim.h"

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
  std::string StoreDump() const {
    sqlite3* db = nullptr;
    std::string dump;
    const std::string path = (temp.Path() / "registry.sqlite").string();
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
      sqlite3_stmt* st = nullptr;
      if (sqlite3_prepare_v2(db,
                             "SELECT hive, path, name, type, hex(data) FROM reg_values "
                             "ORDER BY hive, path, name",
                             -1, &st, nullptr) == SQLITE_OK) {
        while (sqlite3_step(st) == SQLITE_ROW) {
          for (int c = 0; c < 5; ++c) {
            const unsigned char* t = sqlite3_column_text(st, c);
            dump += (c ? "|" : "") + std::string(t ? reinterpret_cast<const char*>(t) : "");
          }
          dump += "\n";
        }
      }
      sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return dump;
  }

  std::string root() const { return temp.Path().string(); }

  TempRoot temp{"mg-ctl-e2e"};
  ChildProcess sim;        // StartSim
  NetworkSim networkSim;   // StartNetworkSim
};

// Each line of `text` starts as one of the programs' log lines does.
inline ::testing::AssertionResult AllLogLines(const std::string& text) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t end = text.find('\n', pos);
    const std::string line = text.substr(pos, end - pos);
    // (The serial layer's own notes carry the shared "mainsguard: " prefix.)
    bool leveled = line.rfind("mainsguard: ", 0) == 0;
    for (const char* level : {"info", "warning", "error", "question"})
      leveled = leveled || line.rfind(std::string("mainsguardctl: ") + level + ": ", 0) == 0;
    if (!leveled) return ::testing::AssertionFailure() << "not a log line with a level: " << line;
    pos = end == std::string::npos ? text.size() : end + 1;
  }
  return ::testing::AssertionSuccess();
}

}  // namespace mg
