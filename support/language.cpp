#include "support/language.h"

#include <optional>
#include <utility>

#include "platform/controls.h"
#include "support/text_state.h"

namespace mg {

namespace {

// The running Session's texts, for the code that fetches a text by its id
// alone (see UseTexts).
TextState* g_textsInUse = nullptr;

constexpr std::uint32_t kMaxId = 65535;

// The text up to its first NUL and at most max characters; a UTF-8
// character counts once and is never cut in two.
std::string CutText(std::string text, std::size_t max) {
  if (const size_t nul = text.find('\0'); nul != std::string::npos) text.resize(nul);
  std::size_t chars = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;  // continuation byte
    if (++chars > max) {
      text.resize(i);
      break;
    }
  }
  return text;
}

}  // namespace

void clsLanguage::OpenActualLanguageDll(const std::string& fileName, LanguageModule& handle) {
  handle = strings_ != nullptr ? strings_->Load(fileName) : 0;
}

std::string clsLanguage::LoadLanguageString(LanguageModule handle, std::int32_t id) {
  if (strings_ == nullptr || handle == 0 || id < 0 || static_cast<std::uint32_t>(id) > kMaxId) {
    return {};
  }
  return CutText(strings_->Text(handle, static_cast<std::uint32_t>(id)), kLanguageTextMax);
}

void clsLanguage::CloseLanguageLibrary(LanguageModule handle) {
  if (strings_ != nullptr && handle != 0) strings_->Free(handle);
}

void clsLanguage::TranslateAllTexts(Form& form, const std::string& fileName,
                                    const std::string& prefix) {
  LanguageModule handle = 0;
  OpenActualLanguageDll(fileName, handle);

  // The replacement for text, or nothing when text is no placeholder. The
  // rest after the prefix counts as an id only when it is all decimal digits:
  // "@", "@x", "@ 12", "@-5" and "@1.5" stay as they are. A number too large
  // for an id is a missing id (empty text), like "@0".
  auto replacement = [&](const std::string& text) -> std::optional<std::string> {
    if (!text.starts_with(prefix)) return std::nullopt;
    const std::string_view rest = std::string_view(text).substr(prefix.size());
    if (rest.empty()) return std::nullopt;
    std::uint32_t id = 0;
    for (char c : rest) {
      if (c < '0' || c > '9') return std::nullopt;
      if (id <= kMaxId) id = id * 10 + static_cast<std::uint32_t>(c - '0');
    }
    if (id > kMaxId) return std::string{};
    return LoadLanguageString(handle, static_cast<std::int32_t>(id));
  };

  for (Control* control : form.Controls()) {
    if (auto t = replacement(control->ToolTip())) control->SetToolTip(std::move(*t));

    if (dynamic_cast<MenuItem*>(control) || dynamic_cast<Label*>(control) ||
        dynamic_cast<CommandButton*>(control) || dynamic_cast<CheckBox*>(control) ||
        dynamic_cast<Frame*>(control) || dynamic_cast<OptionButton*>(control)) {
      if (auto t = replacement(control->Caption())) control->SetCaption(std::move(*t));
    } else if (auto* tabs = dynamic_cast<TabControl*>(control)) {
      for (int i = 0; i < tabs->TabCount(); ++i) {
        if (auto t = replacement(tabs->TabAt(i).caption)) tabs->SetTabCaption(i, std::move(*t));
      }
    } else if (auto* combo = dynamic_cast<ComboBox*>(control)) {
      for (int i = 0; i < combo->ListCount(); ++i) {
        if (auto t = replacement(combo->ListItem(i))) combo->SetListItem(i, std::move(*t));
      }
    } else if (auto* list = dynamic_cast<ListView*>(control)) {
      for (int i = 0; i < static_cast<int>(list->ColumnHeaders().size()); ++i) {
        if (auto t = replacement(list->ColumnHeaders()[static_cast<size_t>(i)])) list->SetColumnHeader(i, std::move(*t));
      }
    } else if (auto* chart = dynamic_cast<TimelineChart*>(control)) {
      for (int i = 0; i < static_cast<int>(chart->RowCaptions().size()); ++i) {
        if (auto t = replacement(chart->RowCaptions()[static_cast<size_t>(i)])) chart->SetRowCaption(i, std::move(*t));
      }
    } else if (auto* bar = dynamic_cast<StatusBar*>(control)) {
      for (int i = 1; i <= bar->PanelCount(); ++i) {
        if (auto t = replacement(bar->PanelAt(i).text)) bar->SetPanelText(i, std::move(*t));
      }
    }
  }
  if (auto t = replacement(form.caption)) form.caption = std::move(*t);

  CloseLanguageLibrary(handle);
}

std::string clsLanguage::LoadLanguageStringX(std::int32_t id, const std::string& fileName) {
  LanguageModule handle = 0;
  OpenActualLanguageDll(fileName, handle);
  std::string text = LoadLanguageString(handle, id);
  CloseLanguageLibrary(handle);
  return text;
}

void UseTexts(TextState& texts) {
  texts.before = g_textsInUse;
  g_textsInUse = &texts;
}

void ReleaseTexts(TextState& texts) {
  if (g_textsInUse == &texts) {
    g_textsInUse = texts.before;
  } else {
    // Released out of order: the texts used after these now fall back to
    // the ones before them.
    for (TextState* t = g_textsInUse; t != nullptr; t = t->before) {
      if (t->before == &texts) {
        t->before = texts.before;
        break;
      }
    }
  }
  texts.before = nullptr;
}

TextState* TextsInUse() { return g_textsInUse; }

std::string LanguageLibraryPath(const TextState& texts) {
  return texts.programDirectory + texts.languageFile;
}

void TranslateForm(const TextState& texts, Form& form) {
  // Windows also load while the main window (and with it the language
  // object) does not exist: the tray window before it, message windows
  // after a reload. They still get their texts.
  clsLanguage language = texts.language.value_or(clsLanguage(texts.source));
  language.TranslateAllTexts(form, LanguageLibraryPath(texts), kLanguagePrefix);
}

void TranslateForm(Form& form) {
  if (g_textsInUse != nullptr) {
    TranslateForm(*g_textsInUse, form);
  } else {
    clsLanguage(nullptr).TranslateAllTexts(form, std::string(kEnglishLanguageFile), kLanguagePrefix);
  }
}

std::string LanguageString(const TextState& texts, std::int32_t id) {
  clsLanguage language = texts.language.value_or(clsLanguage(texts.source));
  return language.LoadLanguageStringX(id, LanguageLibraryPath(texts));
}

std::string LanguageString(std::int32_t id) {
  return g_textsInUse != nullptr ? LanguageString(*g_textsInUse, id) : std::string();
}

std::string FillPlaceholders(std::string_view text, const std::vector<std::string>& args) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '%' && i + 1 < text.size() && text[i + 1] >= '1' && text[i + 1] <= '9') {
      const std::size_t n = static_cast<std::size_t>(text[i + 1] - '1');
      if (n < args.size()) out += args[n];
      ++i;
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace mg
