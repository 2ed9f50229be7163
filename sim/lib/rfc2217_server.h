#pragma once
// The simulator's side of a network serial port: the telnet and
// COM-PORT-OPTION dialogue with one client, without the socket. Data bytes
// from the client go to the UPS unescaped; the UPS's bytes go back escaped;
// line settings are answered as a serial server answers them; CTS and CD
// are reported as modem-state notifications (the first when the client
// takes the option, then on every change and on request).
//
// Bounded against a misbehaving client: the decoder keeps at most one short
// subnegotiation, and answers wait in an output the caller drops the client
// for when it grows past kMaxOutputBytes.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/rfc2217_codec.h"
#include "sim/lib/ups_lines.h"

namespace mg::sim {

class Rfc2217Server : public rfc2217::DecoderSink {
 public:
  static constexpr std::size_t kMaxOutputBytes = 1 << 20;

  // note receives one line per setting the client made (for the log).
  explicit Rfc2217Server(std::function<void(const std::string&)> note = {});

  // The first bytes to the client: binary both ways, suppress go-ahead, the
  // COM-PORT-OPTION. lines are the state to report once the option is on.
  std::string Start(const UpsLines& lines);

  // Bytes from the client; the data among them is appended to *toDevice.
  void Receive(std::string_view bytes, std::string* toDevice);
  // Data from the UPS to the client.
  void SendData(std::string_view bytes) { out_ += rfc2217::EscapeData(bytes); }
  // Reports the lines when they differ from the last report.
  void SetLines(const UpsLines& lines);
  // Everything queued for the client.
  std::string TakeOutput();
  std::size_t OutputSize() const { return out_.size(); }

  bool Agreed() const { return agreed_; }
  // The client asked for the UPS's unsent bytes to be dropped (taken once).
  bool TakePurgeRequest();
  // The client asked us to hold data back.
  bool Suspended() const { return suspended_; }
  int Dtr() const { return dtr_; }            // -1: never set
  std::uint32_t Baud() const { return baud_; }
  unsigned char ModemState() const;

  // DecoderSink.
  void OnData(std::string_view bytes) override;
  void OnNegotiation(unsigned char verb, unsigned char option) override;
  void OnComPort(unsigned char code, std::string_view value) override;

 private:
  void Answer(unsigned char code, std::string_view value);
  void Notify(unsigned char deltas);

  std::function<void(const std::string&)> note_;
  rfc2217::TelnetDecoder decoder_;
  rfc2217::TelnetOptions options_{rfc2217::kOptBinary, rfc2217::kOptSga, rfc2217::kOptComPort};
  std::string out_;
  std::string* toDevice_ = nullptr;
  UpsLines lines_;
  UpsLines reported_;
  bool agreed_ = false;
  bool purge_ = false;
  bool suspended_ = false;
  int dtr_ = -1;
  std::uint32_t baud_ = 19200;
  unsigned char dataSize_ = 8, parity_ = rfc2217::kParityNone, stopSize_ = rfc2217::kStopBits1;
  unsigned char flow_ = rfc2217::kControlNoFlow;
  unsigned char modemMask_ = 0xFF, lineMask_ = 0;
};

}  // namespace mg::sim
