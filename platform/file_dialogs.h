#pragma once
// File choice: the open and save dialogs the program shows over one of its
// windows. The Qt implementation shows QFileDialog centred over the owner;
// the fake answers from a script. The program's dialogs go through
// shell/file_dialogs.h, which decides where each one starts.
//
// Paths are bytes as the file system has them (UTF-8 on Linux); nothing is
// narrowed to Latin-1 on the way, so a name with any character survives.
//
// Threading: UI thread only. Modal: events may run while a dialog is open.

#include <cstdint>
#include <string>

namespace mg {

class Form;

// Flags the callers pass (kept with their familiar values; the Qt dialog
// honours the overwrite prompt, the others describe what it does anyway).
inline constexpr std::uint32_t kOfnOverwritePrompt = 0x2;
inline constexpr std::uint32_t kOfnHideReadOnly = 0x4;
inline constexpr std::uint32_t kOfnExplorer = 0x80000;
inline constexpr std::uint32_t kOfnLongNames = 0x200000;
inline constexpr std::uint32_t kOfnOpenFlags = 0x280004;
inline constexpr std::uint32_t kOfnSaveFlags = 0x280006;

struct FileDialogSettings {
  // Pairs of description and pattern, each ended by a NUL character, e.g.
  // std::string("Firmware (*.bin)\0*.bin\0", 24). Several patterns in one
  // entry are separated by ';'.
  std::string filter;
  std::string file;              // preset file name (open dialog only)
  std::string initialDirectory;  // empty: the dialog's own choice
  std::string title;
  std::uint32_t flags = 0;
  std::string defaultExtension;  // without the dot; optional
  // The language of the dialog's own labels and buttons, as a language
  // code ("de"); empty or one without a translation: untranslated.
  std::string language;
};

struct FileDialogResult {
  int count = 0;           // 1 when a file was chosen, else 0
  std::string file;        // the chosen name without its directory
  std::string path;        // the directory of the choice, with its trailing '/'
  bool cancelled = true;   // closed without a choice, or failed to open
  // path + file; empty when cancelled.
  std::string FullPath() const { return cancelled ? std::string() : path + file; }
};

// Splits a full path into the result of a choice: directory with its
// trailing '/', and the bare name. "/a/b/c.bin" -> "/a/b/", "c.bin";
// "/c.bin" -> "/", "c.bin".
inline FileDialogResult ChosenFile(const std::string& fullPath) {
  FileDialogResult r;
  if (fullPath.empty()) return r;
  const auto slash = fullPath.rfind('/');
  r.path = slash == std::string::npos ? std::string() : fullPath.substr(0, slash + 1);
  r.file = slash == std::string::npos ? fullPath : fullPath.substr(slash + 1);
  if (r.file.empty()) return FileDialogResult{};
  r.count = 1;
  r.cancelled = false;
  return r;
}

class FileDialogs {
 public:
  enum class Kind { Open, Save };
  virtual ~FileDialogs() = default;
  // Shows the dialog owned by `owner` (may be nullptr), centred over it
  // when `centre` is set and the owner is shown.
  virtual FileDialogResult Show(Kind kind, const FileDialogSettings& settings, Form* owner,
                                bool centre) = 0;
};

}  // namespace mg
