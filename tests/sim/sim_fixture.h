#pragma once
// A program's end of the line for simulator tests: sends like the program
// does (each character, then 30 ms; CR last), waits for a byte count in 5 ms
// passes on virtual time, and reads fields the way the program's keyword
// reader does.

#include <memory>
#include <string>
#include <string_view>

#include "platform/fake/loopback_serial.h"
#include "platform/fake/virtual_pump.h"
#include "sim/lib/simulated_ups.h"
#include "support/text_number.h"

namespace mg::sim::test {

// The value field of a keyword: case ignored, first occurrence; it starts 3
// characters after the keyword's end. A keyword not found reads from the
// start of the text as if found at position 0 (1-based).
inline int Field(std::string_view reply, std::string_view keyword, size_t width) {
  auto lower = [](std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
  };
  const size_t found = lower(reply).find(lower(keyword));
  const size_t p = found == std::string::npos ? 0 : found + 1;  // 1-based, 0 when missing
  const size_t start = p + keyword.size() + 3;                  // 1-based
  if (start - 1 >= reply.size()) return 0;
  return TextToInt(reply.substr(start - 1, width));
}
inline bool Contains(std::string_view text, std::string_view what) {
  return text.find(what) != std::string_view::npos;
}

struct Line {
  explicit Line(UpsConfig config = {}) {
    link.Open("COM1");
    ups = std::make_unique<SimulatedUps>(pump, link, std::move(config));
  }

  // As the program's SendCommandText: discard both buffers, each character
  // then (unless noPacing) 30 ms, CR unless omitted, wait for the drain.
  void Send(std::string_view text, bool cr = true, bool pace = true) {
    link.DiscardInput();
    link.DiscardOutput();
    for (char c : text) {
      pump.ProcessEvents();
      link.Write(std::string_view(&c, 1));
      if (pace) pump.Sleep(30);
    }
    if (cr) link.Write("\r");
    while (link.OutputCount() > 0) {
      pump.ProcessEvents();
      pump.Sleep(1);
    }
  }
  // As WaitForReply: 5 ms passes until n bytes wait or the limit is used up.
  bool Wait(int n, int limitMs) {
    int elapsed = 0;
    while (link.InputCount() < n && elapsed < limitMs) {
      pump.ProcessEvents();
      pump.Sleep(5);
      elapsed += 5;
    }
    return link.InputCount() >= n && elapsed < limitMs;
  }
  // Send, wait for n bytes within limitMs, then take the whole buffer
  // (empty when the wait failed).
  std::string Exchange(std::string_view text, int n, int limitMs = 5000) {
    Send(text);
    return Wait(n, limitMs) ? link.ReadAll() : std::string();
  }
  // Everything that arrives within ms of virtual time.
  std::string Drain(int ms) {
    pump.RunFor(ms);
    return link.ReadAll();
  }

  VirtualPump pump;
  LoopbackSerial link{pump};
  std::unique_ptr<SimulatedUps> ups;
};

}  // namespace mg::sim::test
