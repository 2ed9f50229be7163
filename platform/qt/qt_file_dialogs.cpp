#include "platform/qt/qt_file_dialogs.h"

#include <QFile>
#include <QFileDialog>
#include <QGuiApplication>
#include <QStringList>

namespace mg {

namespace {

// "Description\0pattern\0..." to Qt's "Description (pattern)" entries.
QStringList Filters(const std::string& filter) {
  QStringList out;
  std::size_t i = 0;
  while (i < filter.size()) {
    const std::size_t a = filter.find('\0', i);
    if (a == std::string::npos) break;
    const std::size_t b = filter.find('\0', a + 1);
    const std::string desc = filter.substr(i, a - i);
    std::string pattern = filter.substr(a + 1, (b == std::string::npos ? filter.size() : b) - a - 1);
    for (char& c : pattern) if (c == ';') c = ' ';
    out << QString::fromUtf8(desc.c_str()) + " (" + QString::fromUtf8(pattern.c_str()) + ")";
    if (b == std::string::npos) break;
    i = b + 1;
  }
  return out;
}

}  // namespace

FileDialogResult QtFileDialogs::Show(Kind kind, const FileDialogSettings& settings, Form* owner,
                                     bool centre) {
  if (QGuiApplication::platformName() == QLatin1String("offscreen")) return {};  // nobody to ask
  QWidget* parent = widgetOf_ ? widgetOf_(owner) : nullptr;
  QFileDialog dialog(parent, QString::fromUtf8(settings.title.c_str()));
  dialog.setAcceptMode(kind == Kind::Save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  dialog.setFileMode(kind == Kind::Save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
  if (!(settings.flags & kOfnOverwritePrompt)) dialog.setOption(QFileDialog::DontConfirmOverwrite);
  const QStringList filters = Filters(settings.filter);
  if (!filters.isEmpty()) dialog.setNameFilters(filters);
  if (!settings.initialDirectory.empty())
    dialog.setDirectory(QFile::decodeName(settings.initialDirectory.c_str()));
  if (!settings.defaultExtension.empty())
    dialog.setDefaultSuffix(QString::fromUtf8(settings.defaultExtension.c_str()));
  if (kind == Kind::Open && !settings.file.empty())
    dialog.selectFile(QFile::decodeName(settings.file.c_str()));
  if (centre && parent && parent->isVisible()) {
    dialog.adjustSize();
    QRect frame = dialog.frameGeometry();
    frame.moveCenter(parent->frameGeometry().center());
    dialog.move(frame.topLeft());
  }
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
  // The file system's own bytes: no character of the name is lost.
  return ChosenFile(QFile::encodeName(dialog.selectedFiles().front()).toStdString());
}

}  // namespace mg
