// The telnet / COM-PORT-OPTION stream decoder on any bytes, cut anywhere,
// and the option negotiation on whatever negotiations those bytes carry.
//
// Input: byte 0 is a count n (0..15 used), then n cut positions of two bytes
// each (little-endian, taken modulo the stream's length + 1), then the
// stream itself.
// Checks: the stream decodes to the same things whole, cut at the given
// positions and one byte at a time; it never yields more data bytes than it
// holds, nor a command value beyond the subnegotiation limit; the stream's
// bytes sent escaped come back as exactly those data bytes, and a command
// made by the encoder comes back as that command, also between data; an
// end answers a request about an option with one negotiation about it and
// refuses an unsupported one once; two ends asking for options and
// answering each other fall quiet and agree on every option.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "platform/rfc2217_codec.h"

namespace {

namespace r = mg::rfc2217;

// What the decoder reported, with adjacent data runs joined (how data is
// cut into runs depends on the chunks and is not part of the result).
struct Event {
  enum Kind { Data, Negotiation, ComPort } kind;
  unsigned char a = 0, b = 0;
  std::string bytes;
  bool operator==(const Event&) const = default;
};

class Recorder : public r::DecoderSink {
 public:
  void OnData(std::string_view bytes) override {
    if (bytes.empty()) std::abort();  // a run is never empty
    dataBytes += bytes.size();
    if (!events.empty() && events.back().kind == Event::Data) events.back().bytes += bytes;
    else events.push_back({Event::Data, 0, 0, std::string(bytes)});
  }
  void OnNegotiation(unsigned char verb, unsigned char option) override {
    if (verb != r::kWill && verb != r::kWont && verb != r::kDo && verb != r::kDont) std::abort();
    events.push_back({Event::Negotiation, verb, option, {}});
  }
  void OnComPort(unsigned char code, std::string_view value) override {
    if (value.size() + 2 > r::kMaxSubnegotiation) std::abort();
    events.push_back({Event::ComPort, code, 0, std::string(value)});
  }
  std::vector<Event> events;
  std::size_t dataBytes = 0;
};

std::vector<Event> Decode(std::string_view stream, const std::vector<std::size_t>& cuts) {
  r::TelnetDecoder decoder;
  Recorder out;
  std::size_t from = 0;
  for (std::size_t cut : cuts) {
    decoder.Feed(stream.substr(from, cut - from), out);
    from = cut;
  }
  decoder.Feed(stream.substr(from), out);
  if (out.dataBytes > stream.size()) std::abort();
  return out.events;
}

// One end handling whatever negotiations the stream holds: each answer is
// one negotiation about the same option, from the side the request was
// about, and an option the end does not support is refused at most once.
void Answers(const std::vector<Event>& events) {
  r::TelnetOptions end({r::kOptBinary, r::kOptSga, r::kOptComPort});
  std::array<bool, 256> refusedUs{}, refusedThem{};
  for (const Event& e : events) {
    if (e.kind != Event::Negotiation) continue;
    const std::string reply = end.Handle(e.a, e.b).reply;
    if (reply.empty()) continue;
    const bool aboutUs = e.a == r::kDo || e.a == r::kDont;
    if (reply != r::Negotiation(aboutUs ? r::kWill : r::kDo, e.b) &&
        reply != r::Negotiation(aboutUs ? r::kWont : r::kDont, e.b))
      std::abort();
    if (e.b != r::kOptBinary && e.b != r::kOptSga && e.b != r::kOptComPort) {
      bool& refused = aboutUs ? refusedUs[e.b] : refusedThem[e.b];
      if (refused) std::abort();
      refused = true;
    }
  }
}

// Two ends that ask for options (the peer for each WILL or DO of the stream
// whose option it supports) and answer each other: they fall quiet, and
// then agree on which option is on for which side.
void Converse(const std::vector<Event>& events) {
  const std::initializer_list<unsigned char> usSupport{r::kOptBinary, r::kOptSga, r::kOptComPort};
  const std::initializer_list<unsigned char> peerSupport{r::kOptBinary, r::kOptEcho, r::kOptComPort};
  r::TelnetOptions us(usSupport), peer(peerSupport);
  std::string toPeer = us.Ask(r::kWill, r::kOptBinary) + us.Ask(r::kDo, r::kOptComPort);
  std::string toUs;
  for (const Event& e : events) {
    if (e.kind == Event::Negotiation && (e.a == r::kWill || e.a == r::kDo) &&
        std::find(peerSupport.begin(), peerSupport.end(), e.b) != peerSupport.end())
      toUs += peer.Ask(e.a, e.b);
  }
  auto deliver = [](r::TelnetOptions& to, std::string& in, std::string& back) {
    const std::string stream = std::move(in);
    in.clear();
    for (const Event& e : Decode(stream, {})) {
      if (e.kind != Event::Negotiation) std::abort();
      back += to.Handle(e.a, e.b).reply;
    }
  };
  for (int round = 0; !toPeer.empty() || !toUs.empty(); ++round) {
    if (round > 100) std::abort();
    deliver(peer, toPeer, toUs);
    deliver(us, toUs, toPeer);
  }
  for (int opt = 0; opt < 256; ++opt) {
    const auto o = static_cast<unsigned char>(opt);
    if (us.Ours(o) != peer.Theirs(o) || us.Theirs(o) != peer.Ours(o)) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t n = input.empty() ? 0 : static_cast<unsigned char>(input[0]) % 16;
  input.remove_prefix(std::min<std::size_t>(input.size(), 1));
  std::vector<std::size_t> raw;
  for (std::size_t i = 0; i < n && input.size() >= 2; ++i) {
    raw.push_back(static_cast<unsigned char>(input[0]) | (static_cast<unsigned char>(input[1]) << 8));
    input.remove_prefix(2);
  }
  const std::string_view stream = input;

  std::vector<std::size_t> cuts;
  for (std::size_t c : raw) cuts.push_back(c % (stream.size() + 1));
  std::sort(cuts.begin(), cuts.end());
  std::vector<std::size_t> everyByte;
  for (std::size_t i = 1; i < stream.size(); ++i) everyByte.push_back(i);

  const std::vector<Event> whole = Decode(stream, {});
  if (Decode(stream, cuts) != whole) std::abort();
  if (Decode(stream, everyByte) != whole) std::abort();

  // Escaped data is data, byte for byte, however it is cut.
  const std::string escaped = r::EscapeData(stream);
  const std::vector<Event> dataOnly =
      stream.empty() ? std::vector<Event>{} : std::vector<Event>{{Event::Data, 0, 0, std::string(stream)}};
  if (Decode(escaped, {}) != dataOnly) std::abort();
  if (Decode(escaped, cuts) != dataOnly) std::abort();

  // A command from the encoder, with data around it, comes back as sent.
  const unsigned char code = stream.empty() ? 0 : static_cast<unsigned char>(stream[0]);
  const std::string_view value = stream.substr(0, r::kMaxSubnegotiation - 2);
  const std::string framed = r::EscapeData(stream) + r::ComPortCommand(code, value) +
                             r::Negotiation(r::kWill, code) + r::EscapeData(stream);
  std::vector<Event> expected = dataOnly;
  expected.push_back({Event::ComPort, code, 0, std::string(value)});
  expected.push_back({Event::Negotiation, r::kWill, code, {}});
  if (!stream.empty()) expected.push_back(dataOnly.front());
  if (Decode(framed, {}) != expected) std::abort();
  if (Decode(framed, cuts) != expected) std::abort();

  Answers(whole);
  Converse(whole);
  return 0;
}
