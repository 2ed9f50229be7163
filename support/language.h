#pragma once
// The program's texts. Every caption, list item, status text, tooltip and
// message is a language string fetched by its numeric id from the table of
// the language in use (platform/strings.h). Window designs carry "@" and
// the id instead of a text; TranslateForm replaces those placeholders when
// a window loads. Messages fetch their texts when they are shown
// (LoadLanguageStringX, or its short form LanguageString).
//
// A table is loaded for one translation or one fetch and freed right after;
// no handle stays open. A language switch therefore shows in every text
// fetched afterwards and in windows translated afterwards.
//
// Which tables and which language: a TextState (support/text_state.h), one
// per run. Code that has its run's context passes its texts; code below it
// that only knows an id reaches the texts of the running Session through
// the one process-wide pointer UseTexts sets.
//
// Threading: UI thread only.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/strings.h"

namespace mg {

class Form;
struct TextState;

// The placeholder prefix of window designs.
inline constexpr char kLanguagePrefix[] = "@";
// A text is fetched into a 255-character buffer: at most 254 characters of
// it are used (characters, not bytes: a UTF-8 character is never split).
inline constexpr std::size_t kLanguageTextMax = 254;
// The language setting's default: English.
inline constexpr std::string_view kEnglishLanguageFile = "\\languageENG.dll";

class clsLanguage {
 public:
  // Works on the given strings service (none: every text is empty).
  explicit clsLanguage(LanguageStrings* strings) : strings_(strings) {}
  explicit clsLanguage(LanguageStrings& strings) : strings_(&strings) {}

  // Loads the table that fileName (a library path, see LanguageLibraryPath)
  // names; handle receives its module, 0 when loading failed.
  void OpenActualLanguageDll(const std::string& fileName, LanguageModule& handle);
  // The text of id in the loaded table, up to its first NUL character and
  // at most kLanguageTextMax characters. Empty for handle 0, for an id the
  // table lacks and for an id outside 0..65535.
  std::string LoadLanguageString(LanguageModule handle, std::int32_t id);
  // Frees the table; 0 and unknown handles are ignored.
  void CloseLanguageLibrary(LanguageModule handle);

  // Replaces every placeholder of the window: each control's tooltip; the
  // caption of menu items, labels, command buttons, check boxes, frames
  // and option buttons; every tab caption of a tab control; every list item
  // of a combo box (the selection stays); every status bar panel text; and
  // the window's own caption. A placeholder is a text that begins with
  // prefix; when the rest is one or more decimal digits and nothing else it
  // becomes the text of that id (empty when the table or the id is
  // missing); otherwise it is left as it is. Other texts are never touched.
  // The table is loaded once for the whole window.
  void TranslateAllTexts(Form& form, const std::string& fileName, const std::string& prefix);

  // Loads the table, fetches id as LoadLanguageString does, frees the table.
  // Empty when the table or the id is missing.
  std::string LoadLanguageStringX(std::int32_t id, const std::string& fileName);

 private:
  LanguageStrings* strings_;
};

// Makes texts the texts that the functions without a TextState use. The
// Session makes its own the texts in use while it lives. ReleaseTexts takes
// them back before they die: the ones in use before return, whatever order
// the runs end in. No texts in use: every such text is empty.
void UseTexts(TextState& texts);
void ReleaseTexts(TextState& texts);
// The texts in use, nullptr when none.
TextState* TextsInUse();

// The program directory followed by the language setting in use.
std::string LanguageLibraryPath(const TextState& texts);

// Translates a window with the language in use and the prefix "@". Every
// window calls it from its load handler.
void TranslateForm(const TextState& texts, Form& form);
void TranslateForm(Form& form);

// The text of id in the language in use (LoadLanguageStringX on
// LanguageLibraryPath), through the language object while it exists.
std::string LanguageString(const TextState& texts, std::int32_t id);
std::string LanguageString(std::int32_t id);

// text with %1 ... %9 replaced by args[0] ... args[8]; a number without
// its argument is left out, every other character is kept.
std::string FillPlaceholders(std::string_view text, const std::vector<std::string>& args);

}  // namespace mg
