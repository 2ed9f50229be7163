#include "platform/rfc2217_codec.h"

namespace mg::rfc2217 {

namespace {

constexpr CommandInfo kCommands[] = {
    // code                 name                   value bytes
    {kSignature,           "SIGNATURE",            -1},
    {kSetBaudRate,         "SET-BAUDRATE",          4},
    {kSetDataSize,         "SET-DATASIZE",          1},
    {kSetParity,           "SET-PARITY",            1},
    {kSetStopSize,         "SET-STOPSIZE",          1},
    {kSetControl,          "SET-CONTROL",           1},
    {kNotifyLineState,     "NOTIFY-LINESTATE",     -1},  // empty from a client: a request
    {kNotifyModemState,    "NOTIFY-MODEMSTATE",    -1},
    {kFlowControlSuspend,  "FLOWCONTROL-SUSPEND",   0},
    {kFlowControlResume,   "FLOWCONTROL-RESUME",    0},
    {kSetLineStateMask,    "SET-LINESTATE-MASK",    1},
    {kSetModemStateMask,   "SET-MODEMSTATE-MASK",   1},
    {kPurgeData,           "PURGE-DATA",            1},
};

}  // namespace

const CommandInfo* FindCommand(unsigned char code) {
  if (code >= kServerOffset) code = static_cast<unsigned char>(code - kServerOffset);
  for (const CommandInfo& c : kCommands)
    if (c.code == code) return &c;
  return nullptr;
}

std::string EscapeData(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (char c : bytes) {
    out.push_back(c);
    if (static_cast<unsigned char>(c) == kIac) out.push_back(c);
  }
  return out;
}

std::string Negotiation(unsigned char verb, unsigned char option) {
  return {static_cast<char>(kIac), static_cast<char>(verb), static_cast<char>(option)};
}

std::string ComPortCommand(unsigned char code, std::string_view value) {
  std::string out{static_cast<char>(kIac), static_cast<char>(kSb), static_cast<char>(kOptComPort)};
  // The code is inside the subnegotiation too: a 0xFF there is doubled like
  // any value byte, or the peer would read it as the start of a command.
  const char c = static_cast<char>(code);
  out += EscapeData(std::string_view(&c, 1));
  out += EscapeData(value);
  out.push_back(static_cast<char>(kIac));
  out.push_back(static_cast<char>(kSe));
  return out;
}

std::string BigEndian32(std::uint32_t v) {
  return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
          static_cast<char>(v)};
}

TelnetOptions::TelnetOptions(std::initializer_list<unsigned char> supported) {
  for (unsigned char opt : supported) supported_[opt] = true;
}

std::string TelnetOptions::Ask(unsigned char verb, unsigned char opt) {
  State& st = verb == kWill ? us_[opt] : them_[opt];
  st.pending = true;
  return Negotiation(verb, opt);
}

TelnetOptions::Outcome TelnetOptions::Handle(unsigned char verb, unsigned char opt) {
  Outcome out;
  const bool positive = verb == kWill || verb == kDo;
  const bool aboutUs = verb == kDo || verb == kDont;  // the peer tells us what to do
  State& st = aboutUs ? us_[opt] : them_[opt];
  const unsigned char yes = aboutUs ? kWill : kDo;
  const unsigned char no = aboutUs ? kWont : kDont;
  if (!supported_[opt]) {
    if (positive && !st.refusedOnce) {
      st.refusedOnce = true;
      out.reply = Negotiation(no, opt);
    }
    return out;
  }
  if (st.pending) {
    st.pending = false;
    st.enabled = positive;
    out.refusedAsked = !positive;
  } else if (st.enabled != positive) {
    st.enabled = positive;
    out.reply = Negotiation(positive ? yes : no, opt);
  }
  return out;
}

void TelnetDecoder::Feed(std::string_view bytes, DecoderSink& sink) {
  std::size_t runStart = 0;  // start of the data run in the current state
  auto flushRun = [&](std::size_t end) {
    if (state_ == State::Data && end > runStart) sink.OnData(bytes.substr(runStart, end - runStart));
  };
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    switch (state_) {
      case State::Data:
        if (b == kIac) {
          flushRun(i);
          state_ = State::Iac;
        }
        break;
      case State::Iac:
        if (b == kIac) {
          sink.OnData(bytes.substr(i, 1));  // a doubled 0xFF is one data byte
          state_ = State::Data;
        } else if (b == kWill || b == kWont || b == kDo || b == kDont) {
          verb_ = b;
          state_ = State::Verb;
        } else if (b == kSb) {
          sb_.clear();
          sbOverlong_ = false;
          state_ = State::Sb;
        } else {
          state_ = State::Data;  // NOP, GA, a stray SE, ...: nothing to do
        }
        runStart = i + 1;
        break;
      case State::Verb:
        sink.OnNegotiation(verb_, b);
        state_ = State::Data;
        runStart = i + 1;
        break;
      case State::Sb:
        if (b == kIac) {
          state_ = State::SbIac;
        } else if (sb_.size() < kMaxSubnegotiation) {
          sb_.push_back(static_cast<char>(b));
        } else {
          sbOverlong_ = true;
        }
        break;
      case State::SbIac:
        if (b == kIac) {
          if (sb_.size() < kMaxSubnegotiation) sb_.push_back(static_cast<char>(b));
          else sbOverlong_ = true;
          state_ = State::Sb;
        } else if (b == kSe) {
          if (!sbOverlong_ && sb_.size() >= 2 && static_cast<unsigned char>(sb_[0]) == kOptComPort)
            sink.OnComPort(static_cast<unsigned char>(sb_[1]), std::string_view(sb_).substr(2));
          sb_.clear();
          state_ = State::Data;
          runStart = i + 1;
        } else {
          // IAC followed by anything else inside a subnegotiation: the peer
          // broke the framing. Drop what was collected and read on as data
          // after this command byte, so one bad message cannot swallow the
          // rest of the stream.
          sb_.clear();
          state_ = State::Data;
          runStart = i + 1;
        }
        break;
    }
  }
  flushRun(bytes.size());
}

}  // namespace mg::rfc2217
