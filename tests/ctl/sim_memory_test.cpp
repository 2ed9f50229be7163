// The simulated UPS keeps what was written to it across a restart on the
// same machine root, as a UPS keeps its parameters; --factory-reset
// forgets it, and a damaged memory file is reported and not used. Each
// restart is a new simulator with the memory file as the simulator program
// starts it.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "sim/lib/ups_memory.h"
#include "tests/ctl/ctl_rig.h"

namespace mg::test {
namespace {

class SimMemory : public CtlRigTest {
 protected:
  void TearDown() override {
    machine.ups.reset();
    CtlRigTest::TearDown();
  }
  // A simulator started on the machine root with `extra` options, its
  // messages in `said` (one line each).
  void Restart(std::vector<std::string> extra = {}) {
    machine.ups.reset();
    said.clear();
    std::vector<std::string> args{"--reply-latency", "0", "--full-speed"};
    args.insert(args.end(), extra.begin(), extra.end());
    sim::SimOptions opt;
    std::string error;
    ASSERT_TRUE(sim::ParseSimOptions(args, &opt, &error)) << error;
    memory = std::make_unique<sim::UpsMemoryFile>(sim::UpsMemoryPath(root(), nullptr),
                                                  [this](const std::string& m) { said += m + "\n"; });
    memory->Start(&opt);
    machine.ups = std::make_unique<sim::SimulatedUps>(machine.pump, machine.link, opt.ups);
    memory->Attach(machine.ups->Device());
  }
  std::string TwlRead() {
    const CtlRun r = Run({"read"});
    EXPECT_EQ(r.code, 0) << r.err;
    const std::size_t at = r.out.find("TWL=");
    return at == std::string::npos ? r.out : r.out.substr(at, r.out.find('\n', at) - at);
  }

  std::unique_ptr<sim::UpsMemoryFile> memory;
  std::string said;
};

TEST_F(SimMemory, AWrittenValueSurvivesARestartUntilAFactoryReset) {
  Restart();  // a factory-new UPS: TWL=0:10
  const CtlRun w = Run({"write", "TWL=0:30"});
  ASSERT_EQ(w.code, 0) << w.err;

  Restart();
  EXPECT_EQ(TwlRead(), "TWL=0:30") << "read from the UPS after its restart";
  EXPECT_EQ(said, "");

  Restart({"--factory-reset"});
  EXPECT_EQ(TwlRead(), "TWL=0:10");

  // A damaged file: said, factory values, the file kept.
  std::ofstream(temp.Path() / "ups-sim.state") << "format=1\nfirmware=02.07\nTWL=30\n";
  Restart();
  EXPECT_NE(said.find("ups-sim.state is damaged (it ends before its end line (cut short))"), std::string::npos)
      << said;
  EXPECT_EQ(TwlRead(), "TWL=0:10");
  EXPECT_EQ(ReadText(temp.Path() / "ups-sim.state.bad"), "format=1\nfirmware=02.07\nTWL=30\n");
}

}  // namespace
}  // namespace mg::test
