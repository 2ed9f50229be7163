/*
 * Shows a message box and translates between the kMb* flags and Qt's buttons and icons. MessageBox
 * first normalises line breaks, then either writes the text to the stream, when DisplayUsable says
 * no, or builds a QMessageBox from the tables of ButtonsOf and IconOf. The same button table
 * serves twice: to fill the box and to turn the clicked button back into a kId* result.
 */
#include "platform/qt/qt_dialogs.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <utility>
#include <vector>

namespace mg {

std::string CrToLineBreaks(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') {
      out += '\n';
      // Skips the "\n" of a pair so that it counts once: "a\r\nb\rc" becomes "a\nb\nc". The length
      // test keeps a final "\r" from reading past the end.
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

bool QtDialogs::DisplayUsable() {
  // The cast also fails for a null instance or a QCoreApplication without widgets, so the platform
  // name is asked only of a GUI application.
  if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return false;
  const QString platform = QGuiApplication::platformName();
  return platform != QLatin1String("offscreen") && platform != QLatin1String("minimal");
}

namespace {

// The buttons of a set, in the order they stand in the box (the first one
// is the default), with the result each gives.
std::vector<std::pair<QMessageBox::StandardButton, int>> ButtonsOf(int flags) {
  using B = QMessageBox;
  // The low four bits hold the button set and the next four the icon; an unlisted set gets a
  // single OK.
  switch (flags & 0xF) {
    case kMbOkCancel: return {{B::Ok, kIdOk}, {B::Cancel, kIdCancel}};
    case kMbAbortRetryIgnore: return {{B::Abort, kIdAbort}, {B::Retry, kIdRetry}, {B::Ignore, kIdIgnore}};
    case kMbYesNoCancel: return {{B::Yes, kIdYes}, {B::No, kIdNo}, {B::Cancel, kIdCancel}};
    case kMbYesNo: return {{B::Yes, kIdYes}, {B::No, kIdNo}};
    case kMbRetryCancel: return {{B::Retry, kIdRetry}, {B::Cancel, kIdCancel}};
    default: return {{B::Ok, kIdOk}};
  }
}

QMessageBox::Icon IconOf(int flags) {
  switch (flags & 0xF0) {
    case kMbIconError: return QMessageBox::Critical;
    case kMbIconQuestion: return QMessageBox::Question;
    case kMbIconExclamation: return QMessageBox::Warning;
    case kMbIconInformation: return QMessageBox::Information;
    default: return QMessageBox::NoIcon;
  }
}

}  // namespace

int QtDialogs::MessageBox(std::string_view text, std::string_view caption, int flags) {
  const std::string body = CrToLineBreaks(text);
  if (!DisplayUsable()) {
    std::fwrite(body.data(), 1, body.size(), out_);
    std::fputc('\n', out_);
    std::fflush(out_);
    return DefaultButton(flags);
  }

  // A string_view need not end in NUL, so the lengths are passed along.
  QMessageBox box(IconOf(flags), QString::fromUtf8(caption.data(), static_cast<int>(caption.size())),
                  QString::fromUtf8(body.data(), static_cast<int>(body.size())));
  const auto buttons = ButtonsOf(flags);
  int escapeResult = buttons.front().second;
  for (const auto& [button, result] : buttons) {
    QPushButton* b = box.addButton(button);
    if (result == buttons.front().second) box.setDefaultButton(b);
    // Closing the box answers as Cancel, or as No in a Yes/No box; a box
    // without either closes with its default button.
    if (result == kIdCancel || (result == kIdNo && escapeResult != kIdCancel)) {
      // In a Yes/No/Cancel box, No is taken first and Cancel then replaces it; the condition above
      // keeps No from replacing Cancel. Abort/Retry/Ignore has neither, so escapeResult stays
      // Abort.
      box.setEscapeButton(b);
      escapeResult = result;
    }
  }
  box.exec();
  QAbstractButton* clicked = box.clickedButton();
  for (const auto& [button, result] : buttons) {
    if (clicked && clicked == box.button(button)) return result;
  }
  // Reached when no button of the table was recorded as clicked.
  return escapeResult;
}

}  // namespace mg
