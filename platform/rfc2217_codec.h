#pragma once
// The bytes of a network serial port: a telnet connection that carries the
// serial data and, through the COM-PORT-OPTION (44), the line settings, DTR
// and the modem lines. Pure byte work, no sockets: both ends use it (the
// program's network serial link and the simulator's server).
//
// Stream layout:
//   data ..... any byte; 0xFF is sent doubled (IAC IAC)
//   IAC verb opt .............................. WILL/WONT/DO/DONT an option
//   IAC SB 44 code value... IAC SE ............ a COM-PORT-OPTION command
//   IAC other ................................. NOP and friends (ignored)
// Inside a subnegotiation every 0xFF (code or value) is doubled as well.
//
// Client commands (client -> server) have the codes below; the server
// answers each with code + 100 and the value it now uses.

#include <array>
#include <cstddef>
#include <initializer_list>
#include <cstdint>
#include <string>
#include <string_view>

namespace mg::rfc2217 {

// Telnet.
inline constexpr unsigned char kIac = 255;
inline constexpr unsigned char kDont = 254;
inline constexpr unsigned char kDo = 253;
inline constexpr unsigned char kWont = 252;
inline constexpr unsigned char kWill = 251;
inline constexpr unsigned char kSb = 250;
inline constexpr unsigned char kSe = 240;

// Options.
inline constexpr unsigned char kOptBinary = 0;
inline constexpr unsigned char kOptEcho = 1;
inline constexpr unsigned char kOptSga = 3;  // suppress go-ahead
inline constexpr unsigned char kOptComPort = 44;

// COM-PORT-OPTION commands, client side; the server's answer is + kServerOffset.
enum Command : unsigned char {
  kSignature = 0,
  kSetBaudRate = 1,
  kSetDataSize = 2,
  kSetParity = 3,
  kSetStopSize = 4,
  kSetControl = 5,
  kNotifyLineState = 6,
  kNotifyModemState = 7,
  kFlowControlSuspend = 8,
  kFlowControlResume = 9,
  kSetLineStateMask = 10,
  kSetModemStateMask = 11,
  kPurgeData = 12,
};
inline constexpr unsigned char kServerOffset = 100;

// Values.
inline constexpr unsigned char kParityNone = 1;
inline constexpr unsigned char kStopBits1 = 1;
inline constexpr unsigned char kControlNoFlow = 1;
inline constexpr unsigned char kControlDtrRequest = 7;
inline constexpr unsigned char kControlDtrOn = 8;
inline constexpr unsigned char kControlDtrOff = 9;

// Modem state byte.
inline constexpr unsigned char kModemCd = 0x80;
inline constexpr unsigned char kModemRi = 0x40;
inline constexpr unsigned char kModemDsr = 0x20;
inline constexpr unsigned char kModemCts = 0x10;
inline constexpr unsigned char kModemDeltaCd = 0x08;
inline constexpr unsigned char kModemDeltaCts = 0x01;
// Line state byte: the bits that are receive errors (break, framing,
// parity, overrun).
inline constexpr unsigned char kLineErrors = 0x1E;

// One row per command: its code and the length of the value a well-formed
// message carries (-1: any, up to kMaxSubnegotiation).
struct CommandInfo {
  unsigned char code;
  const char* name;
  int valueLength;
};
// The table of client commands; the server's answers have the same lengths.
const CommandInfo* FindCommand(unsigned char code);  // nullptr for unknown

// A subnegotiation longer than this is not one of ours: it is dropped whole.
inline constexpr std::size_t kMaxSubnegotiation = 64;

// Encoding.
std::string EscapeData(std::string_view bytes);           // 0xFF -> 0xFF 0xFF
std::string Negotiation(unsigned char verb, unsigned char option);
std::string ComPortCommand(unsigned char code, std::string_view value);
std::string BigEndian32(std::uint32_t v);

// Telnet option state of both sides, after RFC 1143 in its simple form: an
// answer to our own request needs no reply; a request from the peer that
// changes the state is answered once; one that does not change it is not
// answered (so two ends cannot loop); an option we do not support is
// refused once per connection and then ignored.
class TelnetOptions {
 public:
  explicit TelnetOptions(std::initializer_list<unsigned char> supported);
  // Asks for opt: kWill (we do it) or kDo (the peer does it). The bytes to send.
  std::string Ask(unsigned char verb, unsigned char opt);
  struct Outcome {
    std::string reply;          // to send; may be empty
    bool refusedAsked = false;  // the peer said no to something we asked for
  };
  Outcome Handle(unsigned char verb, unsigned char opt);
  bool Ours(unsigned char opt) const { return us_[opt].enabled; }    // the peer said DO
  bool Theirs(unsigned char opt) const { return them_[opt].enabled; }  // the peer said WILL

 private:
  struct State {
    bool enabled = false, pending = false, refusedOnce = false;
  };
  std::array<bool, 256> supported_{};
  std::array<State, 256> us_{}, them_{};
};

// What the decoder found, in order. Data bytes come in runs.
class DecoderSink {
 public:
  virtual ~DecoderSink() = default;
  virtual void OnData(std::string_view bytes) = 0;
  virtual void OnNegotiation(unsigned char verb, unsigned char option) = 0;
  // A complete COM-PORT-OPTION subnegotiation: code and unescaped value.
  virtual void OnComPort(unsigned char code, std::string_view value) = 0;
};

// Splits a telnet stream into data, negotiations and COM-PORT-OPTION
// commands, across any chunking. Bounded: a subnegotiation is kept up to
// kMaxSubnegotiation bytes and dropped whole beyond that; subnegotiations of
// other options and every other command are skipped. Nothing a peer sends
// makes it hold more than that.
class TelnetDecoder {
 public:
  void Feed(std::string_view bytes, DecoderSink& sink);
  void Reset() { *this = TelnetDecoder(); }

 private:
  enum class State { Data, Iac, Verb, Sb, SbIac };
  State state_ = State::Data;
  unsigned char verb_ = 0;
  std::string sb_;
  bool sbOverlong_ = false;
};

}  // namespace mg::rfc2217
