/*
 * Answers a client that controls a serial port over Telnet, keeping the settings as plain values
 * without driving a real port. Start records the lines that later changes are compared with and
 * opens the negotiation. Receive feeds the decoder, which calls back into the On... methods; their
 * replies gather in out_ until TakeOutput collects them. Purge and suspend requests are only
 * recorded here, for the caller to act on.
 */
#include "sim/lib/rfc2217_server.h"

namespace mg::sim {

using namespace rfc2217;

namespace {
std::string Byte(unsigned char b) { return std::string(1, static_cast<char>(b)); }
}  // namespace

Rfc2217Server::Rfc2217Server(std::function<void(const std::string&)> note) : note_(std::move(note)) {}

std::string Rfc2217Server::Start(const UpsLines& lines) {
  lines_ = reported_ = lines;
  out_ += options_.Ask(kWill, kOptBinary) + options_.Ask(kDo, kOptBinary) +
          options_.Ask(kWill, kOptSga) + options_.Ask(kDo, kOptComPort);
  return TakeOutput();
}

void Rfc2217Server::Receive(std::string_view bytes, std::string* toDevice) {
  // The caller's string is borrowed for the length of Feed only; OnData appends to it and discards
  // data when none is set.
  toDevice_ = toDevice;
  decoder_.Feed(bytes, *this);
  toDevice_ = nullptr;
}

std::string Rfc2217Server::TakeOutput() {
  std::string o = std::move(out_);
  out_.clear();
  return o;
}

bool Rfc2217Server::TakePurgeRequest() {
  // Reading clears the request, so one purge command acts once.
  const bool p = purge_;
  purge_ = false;
  return p;
}

unsigned char Rfc2217Server::ModemState() const {
  return static_cast<unsigned char>((lines_.cts ? kModemCts : 0) | (lines_.cd ? kModemCd : 0) | kModemDsr);
}

void Rfc2217Server::SetLines(const UpsLines& lines) {
  lines_ = lines;
  unsigned char deltas = 0;
  // Compared with the state last reported, not with the previous call, so changes made before the
  // option was agreed are not signalled as deltas.
  if (lines.cts != reported_.cts) deltas |= kModemDeltaCts;
  if (lines.cd != reported_.cd) deltas |= kModemDeltaCd;
  if (deltas && agreed_) Notify(deltas);
}

void Rfc2217Server::Notify(unsigned char deltas) {
  // Counts as reported even when the client's mask hides the bits, so a masked change is not
  // repeated later.
  reported_ = lines_;
  Answer(kNotifyModemState, Byte(static_cast<unsigned char>((ModemState() | deltas) & modemMask_)));
}

void Rfc2217Server::OnData(std::string_view bytes) {
  if (toDevice_) toDevice_->append(bytes);
}

void Rfc2217Server::OnNegotiation(unsigned char verb, unsigned char option) {
  TelnetOptions::Outcome o = options_.Handle(verb, option);
  out_ += o.reply;
  // Agreement in either direction is enough. agreed_ stays set, so the log note and the first
  // state are sent once.
  if (!agreed_ && (options_.Ours(kOptComPort) || options_.Theirs(kOptComPort))) {
    agreed_ = true;
    if (note_) note_("client took the serial port option");
    Notify(0);  // the first state, so the client knows the lines at once
  }
}

void Rfc2217Server::Answer(unsigned char code, std::string_view value) {
  out_ += ComPortCommand(static_cast<unsigned char>(code + kServerOffset), value);
}

void Rfc2217Server::OnComPort(unsigned char code, std::string_view value) {
  if (code >= kServerOffset) return;  // a server's answer: not for a server
  const CommandInfo* info = FindCommand(code);
  // An empty or all-zero value asks for the current setting and must not overwrite it.
  const bool request = value.empty() || (value.size() == 1 && value[0] == 0) ||
                       (value.size() == 4 && value == std::string(4, '\0'));
  const auto v0 = value.empty() ? 0 : static_cast<unsigned char>(value[0]);
  // Stores the value unless it is a request, and in both cases answers with the value now in
  // force.
  auto setting = [&](unsigned char* field) {
    if (!request) *field = v0;
    Answer(code, Byte(*field));
  };
  switch (code) {
    case kSignature:
      if (value.empty()) Answer(code, "mainsguard-ups-sim");
      break;
    case kSetBaudRate:
      if (value.size() != 4) return;
      // The rate arrives with the high byte first: 00 00 4B 00 is 0x4B00, or 19200.
      if (!request)
        baud_ = (static_cast<std::uint32_t>(static_cast<unsigned char>(value[0])) << 24) |
                (static_cast<std::uint32_t>(static_cast<unsigned char>(value[1])) << 16) |
                (static_cast<std::uint32_t>(static_cast<unsigned char>(value[2])) << 8) |
                static_cast<unsigned char>(value[3]);
      Answer(code, BigEndian32(baud_));
      break;
    case kSetDataSize: setting(&dataSize_); break;
    case kSetParity: setting(&parity_); break;
    case kSetStopSize: setting(&stopSize_); break;
    case kSetControl:
      if (v0 == 0) {
        Answer(code, Byte(flow_));
      } else if (v0 >= 1 && v0 <= 3) {
        flow_ = v0;
        Answer(code, Byte(v0));
      } else if (v0 == kControlDtrRequest) {
        // A DTR query changes nothing, and a dtr_ value other than 0 is reported as on.
        Answer(code, Byte(dtr_ == 0 ? kControlDtrOff : kControlDtrOn));
      } else {
        if (v0 == kControlDtrOn || v0 == kControlDtrOff) dtr_ = v0 == kControlDtrOn ? 1 : 0;
        Answer(code, Byte(v0));  // break, RTS, inbound flow: taken as asked
      }
      break;
    case kNotifyLineState: Answer(code, Byte(0)); break;
    case kNotifyModemState: Notify(0); break;
    case kFlowControlSuspend: suspended_ = true; break;
    case kFlowControlResume: suspended_ = false; break;
    case kSetLineStateMask: lineMask_ = v0; Answer(code, Byte(v0)); break;
    case kSetModemStateMask: modemMask_ = v0; Answer(code, Byte(v0)); break;
    case kPurgeData:
      // Only values 1 and 3 set the purge flag; other values are just echoed.
      if (v0 == 1 || v0 == 3) purge_ = true;
      Answer(code, Byte(v0));
      break;
    default:
      return;  // unknown: ignored
  }
  if (note_ && info && code != kNotifyModemState) {
    std::string text = std::string(info->name);
    // The whole rate is logged because v0 holds only its first byte, which is 0 for 19200.
    if (code == kSetBaudRate) text += " " + std::to_string(baud_);
    else if (!value.empty()) text += " " + std::to_string(v0);
    note_(text);
  }
}

}  // namespace mg::sim
