/*
 * Runs a modal QFileDialog and returns the choice as file system bytes. Show finds the owner's
 * widget, installs the translation for the requested language, fills the dialog from the settings
 * and checks the chosen name on disk before passing it to ChosenFile. The helpers convert between
 * bytes and QString, build Qt's filter strings and place the dialog. The translator is kept
 * between calls and reloaded only when the language changes.
 */
#include "platform/qt/qt_file_dialogs.h"

#include <sys/stat.h>

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLibraryInfo>
#include <QTranslator>
#include <QMessageBox>
#include <QWidget>

#include "platform/controls.h"

namespace mg {

namespace {

QString FromBytes(const std::string& bytes) {
  return QFile::decodeName(QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())));
}

bool Exists(const QByteArray& path, bool directory) {
  // Asks the system with the raw bytes, so the answer concerns exactly the name that would be
  // handed on. Any stat failure counts as absent; with directory set, something other than a
  // directory does too.
  struct stat st {};
  if (::stat(path.constData(), &st) != 0) return false;
  return directory ? S_ISDIR(st.st_mode) : true;
}

// The dialog's first placement: its centre on the owner's centre (also
// when the owner is partly off the screen). Qt keeps a position that was
// set before the dialog is shown.
void CentreOver(QWidget& dialog, const QWidget& owner) {
  // A dialog not yet shown has no laid-out size, so it gets one before the centre is worked out.
  // An owner at x 100, 800 wide, puts a 600 wide dialog at 100 + (800 - 600) / 2 = 200. A dialog
  // larger than its owner sticks out equally on both sides.
  dialog.resize(dialog.sizeHint().expandedTo(dialog.minimumSizeHint()));
  const QRect o = owner.frameGeometry();
  const QSize d = dialog.frameGeometry().size();
  dialog.move(o.x() + (o.width() - d.width()) / 2, o.y() + (o.height() - d.height()) / 2);
}

// Qt's translation installed for one dialog's life, removed after it.
class ScopedTranslation {
 public:
  // Borrows the translator, which must outlive this object; null means nothing to install or
  // remove.
  explicit ScopedTranslation(QTranslator* t) : t_(t) {
    if (t_ != nullptr) QCoreApplication::installTranslator(t_);
  }
  ~ScopedTranslation() {
    if (t_ != nullptr) QCoreApplication::removeTranslator(t_);
  }
  // A copy would remove the translator a second time, and too early.
  ScopedTranslation(const ScopedTranslation&) = delete;
  ScopedTranslation& operator=(const ScopedTranslation&) = delete;

 private:
  QTranslator* t_;
};

}  // namespace

QtFileDialogs::~QtFileDialogs() = default;

QTranslator* QtFileDialogs::TranslatorFor(const std::string& language) {
  const QString code = QString::fromUtf8(language.c_str()).trimmed();
  // English is what Qt's widgets say untranslated.
  if (code.isEmpty() || code == QLatin1String("en")) return nullptr;
  // The language is noted before loading, so after a failed load the same language yields nullptr
  // without another try. A change of language destroys the previous translator, so a returned
  // pointer holds only until then.
  if (code != translatorLanguage_) {
    translatorLanguage_ = code;
    translator_ = std::make_unique<QTranslator>();
    if (!translator_->load(QStringLiteral("qtbase_") + code, QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
      translator_.reset();
    }
  }
  return translator_.get();
}

QStringList NameFiltersOf(const std::string& pairs) {
  QStringList filters;
  std::vector<std::string> parts;
  std::string::size_type at = 0;
  // Each part ends at a NUL or at the end of the text. "A\0*.a\0" gives "A" and "*.a"; a further
  // closing NUL adds an empty part.
  while (at < pairs.size()) {
    const auto nul = pairs.find('\0', at);
    const auto end = nul == std::string::npos ? pairs.size() : nul;
    parts.push_back(pairs.substr(at, end - at));
    at = end + 1;
  }
  // Goes pair by pair; a last part without a partner, such as that empty one, is ignored.
  for (std::size_t i = 0; i + 1 < parts.size(); i += 2) {
    QString description = QString::fromUtf8(parts[i].data(), static_cast<qsizetype>(parts[i].size())).trimmed();
    // Only the last parenthesis is cut: "Logs (old) (*.log)" becomes "Logs (old)". The list is
    // then rebuilt from the patterns, since Qt filters by what stands in the parentheses.
    if (description.endsWith(QLatin1Char(')')) && description.contains(QLatin1Char('('))) {
      description = description.left(description.lastIndexOf(QLatin1Char('('))).trimmed();
    }
    QStringList patterns;
    for (const QString& p : QString::fromUtf8(parts[i + 1].data(), static_cast<qsizetype>(parts[i + 1].size()))
                                .split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
      patterns << p.trimmed();
    }
    // Without a pattern the pair could match nothing, so it gives no filter.
    if (patterns.isEmpty()) continue;
    const QString list = QLatin1Char('(') + patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
    filters << (description.isEmpty() ? list : description + QLatin1Char(' ') + list);
  }
  return filters;
}

FileDialogResult QtFileDialogs::Show(Kind kind, const FileDialogSettings& settings, Form* owner, bool centre) {
  if (!showOffscreen && QGuiApplication::platformName() == QLatin1String("offscreen")) return {};
  QWidget* ownerWidget = widgetOf_ ? widgetOf_(owner) : nullptr;
  // A hidden owner serves neither as parent nor as the place to centre on.
  if (ownerWidget && !ownerWidget->isVisible()) ownerWidget = nullptr;
  // Before the dialog is built: it takes its labels as it is made.
  const ScopedTranslation translation(TranslatorFor(settings.language));

  // Built after the translation and so destroyed before it; the warning further down is also shown
  // while the translation is installed.
  QFileDialog dialog(ownerWidget, QString::fromUtf8(settings.title.c_str()));
  dialog.setOption(QFileDialog::DontUseNativeDialog, true);
  dialog.setAcceptMode(kind == Kind::Save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  dialog.setFileMode(kind == Kind::Save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
  // The sense is reversed: Qt asks before overwriting unless told not to, so a missing flag
  // switches the question off.
  dialog.setOption(QFileDialog::DontConfirmOverwrite, (settings.flags & kOfnOverwritePrompt) == 0);
  const QStringList filters = NameFiltersOf(settings.filter);
  if (!filters.isEmpty()) dialog.setNameFilters(filters);
  if (!settings.defaultExtension.empty()) dialog.setDefaultSuffix(QString::fromUtf8(settings.defaultExtension.c_str()));
  if (!settings.initialDirectory.empty()) dialog.setDirectory(FromBytes(settings.initialDirectory));
  // Follows setDirectory, so that a bare name is taken relative to that directory.
  if (kind == Kind::Open && !settings.file.empty()) dialog.selectFile(FromBytes(settings.file));
  if (centre && ownerWidget) CentreOver(dialog, *ownerWidget);

  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return FileDialogResult{};
  const QString chosen = dialog.selectedFiles().front();
  const QByteArray bytes = QFile::encodeName(chosen);
  // A name that is not valid UTF-8 comes back from the dialog with
  // replacement characters: its bytes no longer name the file. Refuse it
  // plainly rather than hand on a path to another file or none.
  const QByteArray mustExist =
      kind == Kind::Open ? bytes : QFile::encodeName(QFileInfo(chosen).absolutePath());
  // A file to open must exist itself. A file to save may be new, so its folder is checked instead:
  // for /data/new.bin that is /data.
  if (!Exists(mustExist, kind == Kind::Save)) {
    const std::string text = unusableNameText_ ? unusableNameText_() : std::string();
    QMessageBox::warning(ownerWidget, QApplication::applicationName(),
                         QString::fromUtf8(text.c_str()) + QStringLiteral("\n\n") + chosen);
    return FileDialogResult{};
  }
  return ChosenFile(bytes.toStdString());
}

}  // namespace mg
