#pragma once
// The open and save dialogs on screen: QFileDialog (Qt's own, so that it
// looks and behaves the same on every desktop and can be placed), modal,
// centred over the window of the owning form.
//
//   outcome                         result
//   a file chosen                   count 1, path = directory + '/', file = name
//   cancelled                       cancelled (count 0, empty path and name)
//   a name the system cannot give   the message of unusableNameText, then
//   back unchanged (not UTF-8)      cancelled: nothing is silently mangled
//   offscreen platform              cancelled at once (nobody could answer)
//
// The dialog's own labels and buttons come in the settings' language:
// Qt's translation of its widgets (qtbase_<language>.qm from the Qt
// translations folder, Debian package qt6-translations-l10n) is installed
// for the time the dialog is shown. Without that file they stay English.
//
// Paths cross as the file system's bytes (QFile::encodeName/decodeName,
// UTF-8 here), never narrowed to Latin-1.
//
// Threading: UI thread only; needs a QApplication.

#include <QString>
#include <QStringList>
#include <QTranslator>
#include <functional>
#include <memory>
#include <string>

#include "platform/file_dialogs.h"

class QWidget;

namespace mg {

class QtFileDialogs : public FileDialogs {
 public:
  // widgetOf gives the widget that shows a form (nullptr when none does);
  // unusableNameText the message for a chosen name that cannot be used
  // (fetched when needed, so it follows the language in use).
  explicit QtFileDialogs(std::function<QWidget*(Form*)> widgetOf,
                         std::function<std::string()> unusableNameText = {})
      : widgetOf_(std::move(widgetOf)), unusableNameText_(std::move(unusableNameText)) {}
  ~QtFileDialogs() override;

  FileDialogResult Show(Kind kind, const FileDialogSettings& settings, Form* owner, bool centre) override;

  // On the offscreen platform nobody could answer a dialog: it answers as
  // cancelled at once, unless this is set (tests that answer it themselves).
  bool showOffscreen = false;

 private:
  std::function<QWidget*(Form*)> widgetOf_;
  std::function<std::string()> unusableNameText_;
  // Qt's translation for translatorLanguage_, loaded at first use (nullptr:
  // none loaded, or none to be had for that language).
  std::unique_ptr<QTranslator> translator_;
  QString translatorLanguage_;
  QTranslator* TranslatorFor(const std::string& language);
};

// Qt's name filters from the NUL-separated pairs of description and
// pattern(s) (several patterns separated by ';'): "Firmware (*.bin)\0*.bin\0"
// -> "Firmware (*.bin)"; a description that ends in its own parenthesised
// pattern list keeps only its words before it; "(*.a;*.b)\0*.a;*.b\0" ->
// "(*.a *.b)". An empty text gives no filter (every file is shown).
QStringList NameFiltersOf(const std::string& pairs);

}  // namespace mg
