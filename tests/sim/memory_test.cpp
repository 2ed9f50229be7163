// What the simulator program's UPS keeps across restarts (ups-sim.state):
// the file's round trip, damaged and cut-short files, the start-up rules
// (options win, factory reset) and saving after each change, driven over
// the line as the program drives it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "sim/lib/sim_options.h"
#include "sim/lib/ups_memory.h"
#include "sim/lib/ups_replies.h"
#include "sim_fixture.h"

namespace mg::sim::test {
namespace {

namespace fs = std::filesystem;

std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

class MemoryFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    static int counter = 0;
    dir = fs::temp_directory_path() / ("mg-sim-memory-" + std::to_string(getpid()) + "-" +
                                       std::to_string(counter++));
    fs::remove_all(dir);
    path = (dir / kUpsMemoryFileName).string();
  }
  void TearDown() override { fs::remove_all(dir); }

  UpsMemoryFile File() {
    return UpsMemoryFile(path, [this](const std::string& m) { said += m + "\n"; });
  }
  // The options after start-up from the file, given these arguments.
  SimOptions Started(const std::vector<std::string>& args = {}) {
    SimOptions o;
    std::string err;
    EXPECT_TRUE(ParseSimOptions(args, &o, &err)) << err;
    UpsMemoryFile f = File();
    f.Start(&o);
    return o;
  }
  // The memory a UPS started with these options holds.
  UpsMemory StartedMemory(const std::vector<std::string>& args = {}) {
    const SimOptions o = Started(args);
    UpsSimulator ups(o.ups);
    return {ups.Firmware(), ups.Values()};
  }

  fs::path dir;
  std::string path;
  std::string said;
};

UpsMemory Changed() {
  UpsMemory m{"02.00", DefaultValues()};
  m.values["TWL"] = 60;
  m.values["CTL"] = -5;
  m.values["SDT"] = 10000;
  return m;
}

TEST_F(MemoryFileTest, WhatIsSavedIsWhatTheNextStartHolds) {
  const UpsMemory factory = StartedMemory();
  EXPECT_EQ(factory, (UpsMemory{"02.07", DefaultValues()})) << "no file: a factory-new UPS";
  EXPECT_FALSE(fs::exists(path)) << "starting alone writes nothing";
  EXPECT_EQ(said, "");

  std::string err;
  ASSERT_TRUE(SaveUpsMemory(path, Changed(), &err)) << err;
  EXPECT_EQ(StartedMemory(), Changed());
  EXPECT_EQ(said, "");
  // The text is what it says it is: a comment header, then key=value lines.
  const std::string text = ReadFile(path);
  EXPECT_EQ(text.rfind("# ", 0), 0u);
  EXPECT_NE(text.find("\nformat=1\nfirmware=02.00\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\nCTL=-5\n"), std::string::npos) << text;
  EXPECT_EQ(text.substr(text.size() - 7), "end=ok\n");
  // Nothing but the file is left in the folder (no temporary file).
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
}

TEST_F(MemoryFileTest, OptionsWinOverTheMemoryAndFactoryResetForgetsIt) {
  std::string err;
  ASSERT_TRUE(SaveUpsMemory(path, Changed(), &err)) << err;
  UpsMemory expected = Changed();
  expected.firmware = "01.50";
  expected.values["TWL"] = 75;
  EXPECT_EQ(StartedMemory({"--firmware", "01.50", "--set", "TWL=75"}), expected);

  // A factory reset starts from the defaults (under the options) and
  // stores them at once.
  UpsMemory reset{"02.07", DefaultValues()};
  reset.values["LCS"] = 602;
  EXPECT_EQ(StartedMemory({"--factory-reset", "--set", "LCS=602"}), reset);
  EXPECT_EQ(StartedMemory(), reset) << "the file was rewritten";
  EXPECT_EQ(said, "");
}

TEST_F(MemoryFileTest, DamagedOrCutShortFilesAreReportedKeptAndNotUsed) {
  const std::string good = FormatUpsMemory(Changed());
  struct Case {
    const char* what;
    std::string text;
    const char* why;
  };
  auto replaced = [&](const std::string& from, const std::string& to) {
    std::string t = good;
    t.replace(t.find(from), from.size(), to);
    return t;
  };
  const std::string cutBeforeEnd = good.substr(0, good.find("end=ok"));
  const Case cases[] = {
      {"empty", "", "empty"},
      {"cut short before the end line", cutBeforeEnd, "cut short"},
      {"cut in the middle of a value", good.substr(0, good.find("TWL=") + 5), "cut short"},
      {"cut in the end line", good.substr(0, good.size() - 2), "end=o instead of end=ok"},
      {"not a number", replaced("TWL=60", "TWL=6O"), "TWL=6O"},
      {"out of range", replaced("TWL=60", "TWL=100000"), "-9999 to 99999"},
      {"unknown key", replaced("TWL=60", "XYZ=60"), "unknown key XYZ"},
      {"repeated key", replaced("TWL=60", "TWL=60\nTWL=61"), "TWL given twice"},
      {"no KEY=VALUE", replaced("TWL=60", "TWL 60"), "not KEY=VALUE"},
      {"another format", replaced("format=1", "format=2"), "format 2"},
      {"format not first", replaced("format=1\nfirmware=02.00", "firmware=02.00\nformat=1"),
       "first line"},
      {"bad firmware", replaced("firmware=02.00", "firmware=2.0"), "firmware 2.0"},
      {"text after the end", good + "TWL=1\n", "after the end"},
      {"carriage returns", replaced("TWL=60\n", "TWL=60\r\n"), "TWL=60\r"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    UpsMemory parsed;
    std::string why;
    EXPECT_FALSE(ParseUpsMemory(c.text, &parsed, &why));
    EXPECT_NE(why.find(c.why), std::string::npos) << why;

    // At start-up: said on standard error, factory values, the bad file
    // left as it was and copied beside it.
    fs::create_directories(dir);
    std::ofstream(path, std::ios::binary) << c.text;
    said.clear();
    EXPECT_EQ(StartedMemory(), (UpsMemory{"02.07", DefaultValues()}));
    EXPECT_NE(said.find(path + " is damaged (" + why + "); starting from the factory values; a copy is in " +
                        path + ".bad"),
              std::string::npos)
        << said;
    EXPECT_EQ(ReadFile(path), c.text);
    EXPECT_EQ(ReadFile(path + ".bad"), c.text);
  }
  // Every cut that loses the end line is noticed.
  for (size_t n = 0; n < good.find("end=ok") + 5; ++n) {
    UpsMemory parsed;
    std::string why;
    EXPECT_FALSE(ParseUpsMemory(good.substr(0, n), &parsed, &why)) << n;
  }
}

TEST_F(MemoryFileTest, OnlyASettingThatChangesAValueIsSaved) {
  Line line;
  UpsMemoryFile file = File();
  file.Attach(line.ups->Device());
  ASSERT_EQ(line.Exchange("#TWL=060", kSetReplyBytes).size(), 26u);
  EXPECT_EQ(StartedMemory().values.at("TWL"), 60);

  // The same value again, a rejected value, a refused setting and a read
  // leave the file alone.
  fs::remove(path);
  line.ups->Device().Config().refused.insert("POT");
  for (const char* cmd : {"#TWL=060", "#TWL=abc", "#POT=000", "#READ", "#RBS=OFF"}) {
    line.Exchange(cmd, 1);
    line.Drain(500);
    EXPECT_FALSE(fs::exists(path)) << cmd;
  }
  // A battery status reset that clears something is a change.
  line.ups->Device().SetValue("STAT", 1);
  line.Exchange("#RBS=OFF", kSetReplyBytes);
  EXPECT_EQ(StartedMemory().values.at("STAT"), 0);
  EXPECT_EQ(said, "");
}

TEST_F(MemoryFileTest, AChangeThatCannotBeWrittenIsSaidAndTheUpsGoesOn) {
  fs::create_directories(path);  // a folder where the file should be
  Line line;
  UpsMemoryFile file = File();
  file.Attach(line.ups->Device());
  EXPECT_NE(line.Exchange("#TWL=060", kSetReplyBytes).find("TWL"), std::string::npos);
  EXPECT_NE(said.find("the change is not kept across a restart"), std::string::npos) << said;
  EXPECT_EQ(line.ups->Device().Value("TWL"), 60);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1)
      << "no temporary file left behind";
}

TEST(UpsMemoryPath, TheRootFromTheCommandLineElseTheEnvironmentElseNone) {
  EXPECT_EQ(UpsMemoryPath("/r/", "/env"), "/r/ups-sim.state");
  EXPECT_EQ(UpsMemoryPath("", "/env"), "/env/ups-sim.state");
  EXPECT_EQ(UpsMemoryPath("", ""), "");
  EXPECT_EQ(UpsMemoryPath("", nullptr), "");
}

}  // namespace
}  // namespace mg::sim::test
