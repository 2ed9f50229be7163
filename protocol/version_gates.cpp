#include "protocol/version_gates.h"

#include "platform/controls.h"
#include "protocol/link_state.h"
#include "support/text_number.h"

namespace mg {

bool VersionAtLeast(std::string_view actual, std::string_view required) {
  const size_t d = required.find('.');
  if (d == std::string_view::npos) return false;
  const int requiredMajor = TextToInt(required.substr(0, d));
  const int requiredMinor = TextToInt(required.substr(d + 1));

  const size_t blank = actual.find(' ');
  if (blank != std::string_view::npos) actual = actual.substr(blank + 1);

  const size_t e = actual.find('.');
  if (e == std::string_view::npos) return false;
  const int actualMajor = TextToInt(actual.substr(0, e));
  // The minor part is as wide as required's remainder measured from the
  // point's position in actual: "02.07" against "02.00" reads two digits,
  // "1.9" reads up to three. A longer actual ("02.071") is cut, not scaled.
  const size_t position = e + 1;  // 1-based position of the point
  const size_t width = required.size() > position ? required.size() - position : 0;
  const int actualMinor = TextToInt(actual.substr(e + 1, width));

  if (actualMajor != requiredMajor) return actualMajor > requiredMajor;
  return actualMinor >= requiredMinor;
}

bool FirmwareVersionAtLeast(const LinkState& link, std::string_view required) {
  if (link.versionSource == nullptr) return false;
  return VersionAtLeast(link.versionSource->Text(), required);
}

}  // namespace mg
