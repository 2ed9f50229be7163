// The simulator program keeps what was written to its UPS across a restart
// on the same machine root, as a UPS keeps its parameters; --factory-reset
// forgets it, and a damaged memory file is reported and not used.
#include <gtest/gtest.h>

#include <fstream>
#include <list>

#include "tests/e2e/ctl_fixture.h"

namespace mg {
namespace {

class SimMemoryE2E : public CtlE2ETest {
 protected:
  // The running simulator stopped, another one started on the same root
  // (its standard error captured; the command log goes on in sim.log).
  void Restart(std::vector<std::string> extra = {}) {
    ASSERT_EQ((again.empty() ? sim : again.back()).Stop(), 0);
    std::vector<std::string> args{"--root", root(), "--port", "COM1", "--reply-latency", "0", "--full-speed",
                                  "--log", (temp.Path() / "sim.log").string()};
    args.insert(args.end(), extra.begin(), extra.end());
    again.emplace_back();
    again.back().CaptureErr();
    ASSERT_TRUE(again.back().Start(MG_SIM_PATH, args));
    ASSERT_TRUE(again.back().WaitFor("\n", 5000)) << "the simulator printed no device";
  }
  std::string TwlRead() {
    const CtlResult r = Run({"read"});
    EXPECT_EQ(r.code, 0) << r.err;
    const std::size_t at = r.out.find("TWL=");
    return at == std::string::npos ? r.out : r.out.substr(at, r.out.find('\n', at) - at);
  }
  std::list<ChildProcess> again;
};

TEST_F(SimMemoryE2E, AWrittenValueSurvivesARestartUntilAFactoryReset) {
  StartSim({"--full-speed"});  // a factory-new UPS: TWL=0:10
  const CtlResult w = Run({"write", "TWL=0:30"});
  ASSERT_EQ(w.code, 0) << w.err;

  Restart();
  EXPECT_EQ(TwlRead(), "TWL=0:30") << "read from the UPS after its restart";
  EXPECT_EQ(again.back().SeenErr(), "");

  Restart({"--factory-reset"});
  EXPECT_EQ(TwlRead(), "TWL=0:10");

  // A damaged file: said on standard error, factory values, the file kept.
  std::ofstream(temp.Path() / "ups-sim.state") << "format=1\nfirmware=02.07\nTWL=30\n";
  Restart();
  EXPECT_TRUE(again.back().WaitForErr("ups-sim.state is damaged (it ends before its end line (cut short))", 5000))
      << again.back().SeenErr();
  EXPECT_EQ(TwlRead(), "TWL=0:10");
  EXPECT_EQ(ReadText(temp.Path() / "ups-sim.state.bad"), "format=1\nfirmware=02.07\nTWL=30\n");
}

}  // namespace
}  // namespace mg
