// What the protocol fuzz targets share: the program's side of the line (its
// Session with recording dialogs and a "[id]" language table) on a
// loopback link in virtual time, and a UPS whose every reply comes from the
// fuzzer's input.
//
// Input layout: the replies, one per command in the order the commands are
// sent, separated by the byte 0x1E. Inside a reply, a 0x1F splits it into
// a part that arrives 5 ms after the command's CR and a part that follows
// 150 ms later (a reply that comes in pieces, or a line break before an
// error text). A command with no reply left in the input gets none.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "configuration/battery_catalogue.h"
#include "configuration/read_configuration.h"
#include "configuration/ups_parameters.h"
#include "platform/fake/fake_dialogs.h"
#include "platform/fake/fake_file_dialogs.h"
#include "platform/fake/fake_system.h"
#include "platform/fake/fake_tray.h"
#include "platform/fake/loopback_serial.h"
#include "platform/fake/memory_registry.h"
#include "platform/fake/virtual_pump.h"
#include "platform/linux/ini_profile.h"
#include "tests/fake_front_end.h"
#include "platform/strings_table.h"
#include "protocol/connection.h"
#include "protocol/replies.h"
#include "protocol/version_gates.h"
#include "settings/settings_records.h"
#include "shell/app_context.h"
#include "shell/frm_main.h"
#include "shell/session.h"
#include "support/language.h"

namespace mg::fuzz {

inline constexpr char kReplySeparator = '\x1e';
inline constexpr char kPartSeparator = '\x1f';

// Splits the input into replies (see above).
inline std::deque<std::string> SplitReplies(const std::uint8_t* data, std::size_t size) {
  std::deque<std::string> out(1);
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == static_cast<std::uint8_t>(kReplySeparator)) {
      out.emplace_back();
    } else {
      out.back() += static_cast<char>(data[i]);
    }
  }
  return out;
}

// A UPS that answers each command (the bytes before a CR) with the next
// reply of the input.
class InputUps : public VirtualDevice {
 public:
  InputUps(VirtualPump& pump, LoopbackSerial& link, std::deque<std::string> replies)
      : pump_(pump), link_(link), replies_(std::move(replies)) {
    pump_.Attach(this);
  }
  ~InputUps() override { pump_.Detach(this); }
  InputUps(const InputUps&) = delete;
  InputUps& operator=(const InputUps&) = delete;

  void Act(std::int64_t nowMs) override {
    for (const SentByte& b : link_.TakeSent()) {
      if (b.byte != '\r' || replies_.empty()) continue;
      const std::string reply = std::move(replies_.front());
      replies_.pop_front();
      const std::size_t cut = reply.find(kPartSeparator);
      const std::int64_t at = b.atUs / 1000;
      pending_.emplace(at + 5, reply.substr(0, cut));
      if (cut != std::string::npos) pending_.emplace(at + 150, reply.substr(cut + 1));
    }
    while (!pending_.empty() && pending_.begin()->first <= nowMs) {
      link_.DeviceSend(pending_.begin()->second);
      pending_.erase(pending_.begin());
    }
  }
  std::int64_t NextWakeMs() const override {
    return pending_.empty() ? INT64_MAX : pending_.begin()->first;
  }

 private:
  VirtualPump& pump_;
  LoopbackSerial& link_;
  std::deque<std::string> replies_;
  std::multimap<std::int64_t, std::string> pending_;
};

// Language texts "[id]", parsed once per process.
inline MemoryLanguageStrings& FuzzStrings() {
  static MemoryLanguageStrings* strings = [] {
    auto* s = new MemoryLanguageStrings;
    std::string table;
    for (int id = 1; id < 3000; ++id) table += std::to_string(id) + " = [" + std::to_string(id) + "]\n";
    s->SetFile("/prog/lang/english.lang", table);
    return s;
  }();
  return *strings;
}

// The program's side as it runs (a Session with every handler and hook),
// fresh for every input: its state starts afresh with it.
struct ProtocolRig {
  explicit ProtocolRig(std::deque<std::string> replies)
      : ups(pump, link, std::move(replies)), session(Platform()) {
    ctx.registry = &registry;
    for (int n = 1; n <= 9; ++n) main.cmbCOMPorts.AddItem("COM" + std::to_string(n));
    (void)main.cmbCOMPorts.SetListIndex(0);
  }
  ProtocolRig(const ProtocolRig&) = delete;
  ProtocolRig& operator=(const ProtocolRig&) = delete;

  SessionPlatform Platform() {
    front.system.programDirectory = "/prog";
    return front.Platform(pump, link, FuzzStrings());
  }

  VirtualPump pump;
  LoopbackSerial link{pump};
  InputUps ups;
  test::FakeFrontEnd front;
  FakeDialogs& dialogs = front.dialogs;
  MemoryRegistry registry;
  Session session;
  frmMain& main = session.MainWindow();
  AppContext& ctx = session.Context();
  BatteryCatalogue& catalogue = session.Catalogue();
  UpsParameters& params = session.Parameters();
};

// True when every byte sequence of s is UTF-8 (window texts must be: the
// replies are Latin-1 and are converted on their way in).
inline bool ValidUtf8(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    std::size_t extra = 0;
    if (c >= 0x80) {
      if ((c & 0xE0) == 0xC0) extra = 1;
      else if ((c & 0xF0) == 0xE0) extra = 2;
      else if ((c & 0xF8) == 0xF0) extra = 3;
      else return false;
    }
    if (s.size() - i <= extra) return false;
    for (std::size_t k = 1; k <= extra; ++k)
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    i += extra + 1;
  }
  return true;
}

}  // namespace mg::fuzz
