#pragma once
// Message boxes. The Qt implementation shows them; the fake records them and
// answers from a script. Flags and results use the familiar numeric values
// so that callers can compose them as the messages are defined.

#include <string>
#include <string_view>

namespace mg {

// Buttons (low nibble) and icons.
inline constexpr int kMbOk = 0x0;
inline constexpr int kMbOkCancel = 0x1;
inline constexpr int kMbAbortRetryIgnore = 0x2;
inline constexpr int kMbYesNoCancel = 0x3;
inline constexpr int kMbYesNo = 0x4;
inline constexpr int kMbRetryCancel = 0x5;
inline constexpr int kMbIconError = 0x10;
inline constexpr int kMbIconQuestion = 0x20;
inline constexpr int kMbIconExclamation = 0x30;
inline constexpr int kMbIconInformation = 0x40;

// Results.
inline constexpr int kIdOk = 1;
inline constexpr int kIdCancel = 2;
inline constexpr int kIdAbort = 3;
inline constexpr int kIdRetry = 4;
inline constexpr int kIdIgnore = 5;
inline constexpr int kIdYes = 6;
inline constexpr int kIdNo = 7;

// The button a box answers with when nobody chooses (Enter, or no display
// to show it on): the first button of its set.
inline int DefaultButton(int flags) {
  switch (flags & 0xF) {
    case kMbAbortRetryIgnore: return kIdAbort;
    case kMbYesNoCancel:
    case kMbYesNo: return kIdYes;
    case kMbRetryCancel: return kIdRetry;
    default: return kIdOk;  // OK, OK/Cancel
  }
}

class Dialogs {
 public:
  virtual ~Dialogs() = default;
  // Modal; returns the button pressed. Text may contain "\r" (a line break,
  // alone or as "\r\n"). When no display is available the implementation
  // writes the text to standard output and returns the default button.
  virtual int MessageBox(std::string_view text, std::string_view caption, int flags) = 0;
};

}  // namespace mg
