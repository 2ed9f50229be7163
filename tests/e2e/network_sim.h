#pragma once
// The simulator program as a network serial server on a free loopback port
// (--listen 127.0.0.1:0). Its first output line is the address it linked as
// <root>/ports/<port>; lines are driven by typing its commands on its input
// ("mains off", "critical on", ...).
#include <filesystem>
#include <string>
#include <vector>

#include "tests/e2e/child_process.h"

namespace mg {

struct NetworkSim {
  ChildProcess proc;
  std::string url;
  bool Start(const std::filesystem::path& root, std::vector<std::string> extra = {},
             const std::string& port = "COM1") {
    std::vector<std::string> args = {"--root", root.string(), "--port", port, "--listen",
                                     "127.0.0.1:0", "--log", (root / "sim.log").string()};
    args.insert(args.end(), extra.begin(), extra.end());
    proc.PipeInput();
    if (!proc.Start(MG_SIM_PATH, args)) return false;
    url = proc.FirstLine(5000);
    return url.rfind("rfc2217://127.0.0.1:", 0) == 0;
  }
};

}  // namespace mg
