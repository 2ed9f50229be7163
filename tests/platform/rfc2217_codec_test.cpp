// The telnet / serial port option byte codec: what the decoder makes of a
// stream however it is chunked, the encoders, and option negotiation.
#include "platform/rfc2217_codec.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace mg::rfc2217 {
namespace {

// Records what the decoder found as text.
class Trace : public DecoderSink {
 public:
  // Each event ends in a bar: D: with data bytes in hex, N: with verb and option in decimal, C:
  // with the command code in decimal and its value in hex.
  std::string text;
  void OnData(std::string_view bytes) override {
    text += "D:";
    for (char c : bytes) text += Hex(c);
    text += "|";
  }
  void OnNegotiation(unsigned char verb, unsigned char opt) override {
    text += "N:" + std::to_string(verb) + "," + std::to_string(opt) + "|";
  }
  void OnComPort(unsigned char code, std::string_view value) override {
    text += "C:" + std::to_string(code) + ",";
    for (char c : value) text += Hex(c);
    text += "|";
  }

 private:
  static std::string Hex(char c) {
    char b[4];
    // Without the cast a negative char would be widened to eight hex digits and cut to fit the
    // buffer; with it, 0xff prints as ff.
    std::snprintf(b, sizeof b, "%02x", static_cast<unsigned char>(c));
    return b;
  }
};

std::string Decode(const std::string& in, bool byteByByte) {
  TelnetDecoder d;
  Trace t;
  if (byteByByte) {
    for (char c : in) d.Feed(std::string_view(&c, 1), t);
  } else {
    d.Feed(in, t);
  }
  // Consecutive data runs are one run, however they came.
  std::string s = t.text;
  // Feeding "ab" byte by byte records D:61|D:62|. Removing the three characters between the runs
  // gives D:6162|, the same text as feeding it whole.
  for (size_t at; (at = s.find("|D:")) != std::string::npos;) s.erase(at, 3);
  return s;
}

TEST(Rfc2217Codec, DecoderSplitsDataNegotiationAndPortCommandsHoweverChunked) {
  // Kept as a separate string because a hex escape takes in every hex digit after it: a "b"
  // written straight after \xff would become part of the escape.
  const std::string iac = "\xff";
  // In the inputs the comma is byte 44, the serial port option, and k is byte 107, the modem state
  // command. So ff fa , k 90 ff f0 is traced as C:107,90. The dropped cases end in ordinary
  // letters to show that decoding picks up again right after the bad part.
  const struct {
    const char* name;
    std::string in;
    std::string trace;
  } cases[] = {
      {"plain data", "ab", "D:6162|"},
      {"doubled IAC is one data byte", "a" + iac + iac + "b", "D:61ff62|"},
      {"negotiation", iac + "\xfb,", "N:251,44|"},
      {"modem state", iac + "\xfa,k\x90" + iac + "\xf0", "C:107,90|"},
      {"IAC inside a value", iac + "\xfa,\x01" + iac + iac + std::string(3, '\0') + iac + "\xf0",
       "C:1,ff000000|"},
      {"NOP between data", "a" + iac + "\xf1" + "b", "D:6162|"},
      {"other option's subnegotiation skipped", iac + "\xfa\x18\x01" + iac + "\xf0" + "z", "D:7a|"},
      {"overlong subnegotiation dropped whole",
       iac + "\xfa,k" + std::string(kMaxSubnegotiation + 10, '\x10') + iac + "\xf0" + "z", "D:7a|"},
      {"broken framing resumes as data", iac + "\xfa,k\x10" + iac + "x" + "yz", "D:797a|"},
      {"subnegotiation too short", iac + "\xfa," + iac + "\xf0" + "z", "D:7a|"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Decode(c.in, false), c.trace);
    // Splitting at every byte shows that the decoder keeps its state between Feed calls, even
    // between an IAC and the byte that gives it meaning.
    EXPECT_EQ(Decode(c.in, true), c.trace);
  }
}

TEST(Rfc2217Codec, EncodersEscapeIacAndFrameCommands) {
  // The length is passed explicitly in these strings because some contain NUL bytes, where a plain
  // literal would end.
  EXPECT_EQ(EscapeData(std::string("a\xff\xff", 3)), std::string("a\xff\xff\xff\xff", 5));
  EXPECT_EQ(EscapeData(std::string("\0\r", 2)), std::string("\0\r", 2));
  // 0x4B00ff becomes the four bytes 00 4b 00 ff. The last one is doubled as an escape, which with
  // the frame makes 11 bytes.
  EXPECT_EQ(ComPortCommand(kSetBaudRate, BigEndian32(0x4B00ff)),
            std::string("\xff\xfa,\x01\x00\x4b\x00\xff\xff\xff\xf0", 11));
  // A code byte of 0xFF is escaped like a value byte and decodes back.
  const std::string iacCode = ComPortCommand(0xFF, "x");
  EXPECT_EQ(iacCode, std::string("\xff\xfa,\xff\xffx\xff\xf0", 8));
  EXPECT_EQ(Decode(iacCode, false), "C:255,78|");
  EXPECT_EQ(Decode(iacCode, true), "C:255,78|");
  EXPECT_EQ(Negotiation(kDo, kOptComPort), "\xff\xfd,");
  // A server's reply code, the command plus kServerOffset, finds the same entry as the command
  // itself.
  ASSERT_NE(FindCommand(kSetModemStateMask + kServerOffset), nullptr);
  EXPECT_STREQ(FindCommand(kSetModemStateMask + kServerOffset)->name, "SET-MODEMSTATE-MASK");
  EXPECT_EQ(FindCommand(13), nullptr);
}

TEST(Rfc2217Codec, OptionNegotiationAnswersOnlyChangesAndRefusesOnce) {
  TelnetOptions o{kOptBinary, kOptComPort};
  EXPECT_EQ(o.Ask(kWill, kOptComPort), Negotiation(kWill, kOptComPort));
  // The steps share one TelnetOptions, so their order matters: the first DO gets no reply only
  // because the WILL above was already sent, and the second DO for echo is silent because the
  // first was refused.
  const struct {
    unsigned char verb, opt;
    std::string reply;
    bool refusedAsked;
  } steps[] = {
      {kDo, kOptComPort, "", false},                              // the answer to our WILL
      {kDo, kOptComPort, "", false},                              // said again: no loop
      {kWill, kOptBinary, Negotiation(kDo, kOptBinary), false},   // their offer, taken
      {kWill, kOptBinary, "", false},
      {kWont, kOptBinary, Negotiation(kDont, kOptBinary), false}, // withdrawn, confirmed
      {kDo, kOptEcho, Negotiation(kWont, kOptEcho), false},       // not supported
      {kDo, kOptEcho, "", false},                                 // refused once only
      {kDont, kOptComPort, Negotiation(kWont, kOptComPort), false},
  };
  for (const auto& s : steps) {
    const TelnetOptions::Outcome out = o.Handle(s.verb, s.opt);
    EXPECT_EQ(out.reply, s.reply) << int(s.verb) << " " << int(s.opt);
    EXPECT_EQ(out.refusedAsked, s.refusedAsked);
  }
  // The last step withdrew an option that had been agreed, so it is off but was not reported as a
  // refused request.
  EXPECT_FALSE(o.Ours(kOptComPort));
  TelnetOptions asked{kOptComPort};
  asked.Ask(kWill, kOptComPort);
  // Here the DONT is the first answer to our WILL, and that is what refusedAsked reports.
  EXPECT_TRUE(asked.Handle(kDont, kOptComPort).refusedAsked);
}

}  // namespace
}  // namespace mg::rfc2217
