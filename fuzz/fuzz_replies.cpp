// The UPS's replies: the keyword field reader on any text, and the probe on
// any answer (see fuzz_rig.h for the input layout of the probe's part).
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "fuzz/fuzz_rig.h"
#include "protocol/replies.h"

namespace {

struct Keyword {
  std::string_view code;
  int width;
};
constexpr Keyword kKeywords[] = {
    {"TWL", mg::kParameterFieldWidth}, {"SDT", mg::kParameterFieldWidth},
    {"LCS", mg::kParameterFieldWidth}, {"POT", mg::kParameterFieldWidth},
    {"PFL", mg::kParameterFieldWidth}, {"CTL", mg::kParameterFieldWidth},
    {"CTH", mg::kParameterFieldWidth}, {"TMP", mg::kParameterFieldWidth},
    {"AGE", mg::kParameterFieldWidth}, {"DIT", mg::kParameterFieldWidth},
    {"LTL", mg::kParameterFieldWidth}, {"CCD", mg::kParameterFieldWidth},
    {"RCL", mg::kParameterFieldWidth}, {"RCH", mg::kParameterFieldWidth},
    {"RBS", mg::kParameterFieldWidth}, {"STAT", mg::kStatFieldWidth},
    {"CMIN", mg::kCurrentFieldWidth},  {"CMAX", mg::kCurrentFieldWidth},
    {"", mg::kParameterFieldWidth},    {"TWL", 0}, {"TWL", -1}, {"TWL", 1000},
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view reply(reinterpret_cast<const char*>(data), size);
  for (const Keyword& k : kKeywords) {
    // Five digits with a point and sign at most: a field never yields a
    // number beyond what its width can hold.
    const std::int32_t v = mg::ReplyField(reply, k.code, k.width);
    if (k.width > 0 && k.width <= 5 && std::abs(static_cast<long long>(v)) > 99999) std::abort();
  }

  mg::fuzz::ProtocolRig rig(mg::fuzz::SplitReplies(data, size));
  if (!rig.link.Open("COM1").ok()) return 0;
  const std::int32_t probe = mg::ProbeUps(rig.ctx);
  if (probe != mg::kProbeNoAnswer && probe != mg::kProbeNormal && probe != mg::kProbeBootLoader)
    std::abort();
  if (rig.ctx.link.bootMode != (probe == mg::kProbeBootLoader)) std::abort();
  return 0;
}
