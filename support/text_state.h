#pragma once
// The texts of one run: where the language tables come from, which one is
// in use, and the language object of the loaded main window. Owned by the
// Session (AppContext::texts), so that two runs in one process can show
// different languages at the same time.
//
// Threading: UI thread only.

#include <optional>
#include <string>

#include "support/language.h"

namespace mg {

struct TextState {
  // The language tables (the platform's strings service) and the program
  // directory they lie under. No source: every text is empty.
  LanguageStrings* source = nullptr;
  std::string programDirectory;
  // The "language" setting in use: the table's file name with a leading
  // backslash ("\languageENG.dll" or "\languageGER.dll"). The settings load
  // sets it; until then it names English, the setting's default, so that
  // texts shown before the settings are read (the first tray tooltip) are
  // not blank.
  std::string languageFile = std::string(kEnglishLanguageFile);
  // The language object; created when the main window loads and released
  // when it unloads. Texts are fetched without it as well.
  std::optional<clsLanguage> language;
  // The texts that were in use before these (UseTexts).
  TextState* before = nullptr;
};

}  // namespace mg
