#pragma once
// Firmware tests: image files on disk (a good one, and the bad kinds), and
// the program's side of the line against the simulator in virtual time
// with the firmware tab's handlers attached.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "firmware/firmware_image.h"
#include "firmware/upgrade_firmware.h"
#include "firmware/upgrade_protocol.h"
#include "protocol/protocol_fixture.h"
#include "sim/lib/upgrade_image_file.h"

namespace mg::test {

// The bytes of an image file (sim/lib/upgrade_image_file.h): random, with
// "UPG" in the pair-exchanged header at 0x20506 unless `mark` is false.
using sim::ImageFileBytes;

// A scratch folder for image files, removed with the object.
class ImageFiles {
 public:
  ImageFiles() {
    dir_ = std::filesystem::temp_directory_path() /
           ("mg-fw-" + std::to_string(getpid()) + "-" + std::to_string(counter_++));
    std::filesystem::create_directories(dir_);
  }
  ~ImageFiles() {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  std::string Write(const std::string& name, const std::vector<std::uint8_t>& bytes) const {
    const auto path = dir_ / name;
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return path.string();
  }
  std::string Dir() const { return dir_.string(); }

 private:
  static inline int counter_ = 0;
  std::filesystem::path dir_;
};

class FirmwareTest : public ProtocolTest {
 protected:
  void SetUp() override {
    ProtocolTest::SetUp();
    // Ids up to the firmware's own range read "[id]" too.
    std::string table;
    for (int id = 1; id < 3400; ++id) table += std::to_string(id) + " = " + S(id) + "\n";
    strings.SetFile("/prog/lang/english.lang", table);
    ctx.hooks.readBatteryStatus = [](bool) { return 0; };
    ctx.hooks.readResetBatteryStatus = [](bool) { return 0; };
    ctx.hooks.refreshMainForm = [this] { ++refreshes; };
    AttachFirmware(ctx);
    goodImage = files.Write("good.bin", ImageFileBytes());
  }

  // Reads the good image and runs the dialogue against the simulator.
  UpgradeOutcome Upgrade(sim::UpsConfig config = {}) {
    if (!ups) StartSim(std::move(config));
    EXPECT_EQ(ReadFirmwareImage(ctx.upgrade, goodImage), ImageReadStatus::Ok);
    return RunUpgradeProtocol(ctx);
  }

  // Block indices in the order the simulator received them.
  std::vector<int> BlocksReceived() const {
    std::vector<int> out;
    for (const auto& e : ups->Log().OfKind(sim::LogEntry::Kind::Block))
      out.push_back(static_cast<int>(std::stoul(e.bytes.substr(0, 8), nullptr, 16) / 64));
    return out;
  }
  int Count(const std::vector<int>& v, int x) const {
    return static_cast<int>(std::count(v.begin(), v.end(), x));
  }
  bool SimGot(const std::string& command) const {
    const auto c = SimCommands();
    return std::find(c.begin(), c.end(), command) != c.end();
  }
  std::vector<std::string> BoxTexts() const {
    std::vector<std::string> t;
    for (const auto& b : dialogs.boxes) t.push_back(b.text);
    return t;
  }
  // Runs fn once, the first time the progress bar shows `block`.
  void AtBlock(int block, std::function<void()> fn) {
    main.ProgressBar.Subscribe([this, block, fn, fired = false]() mutable {
      if (!fired && main.ProgressBar.Value() == block) {
        fired = true;
        fn();
      }
    });
  }

  ImageFiles files;
  std::string goodImage;
  int refreshes = 0;
};

}  // namespace mg::test
