#include "shell/tray_window.h"

#include "platform/tray.h"
#include "shell/frm_main.h"
#include "support/language.h"

namespace mg {

std::string CutToCharacters(const std::string& text, std::size_t max) {
  std::size_t chars = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Count lead bytes only; continuation bytes (10xxxxxx) belong to the
    // character before them.
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
      if (chars == max) return text.substr(0, i);
      ++chars;
    }
  }
  return text;
}

frmDummyTrayIcon::frmDummyTrayIcon(AppContext& ctx) : Form("frmDummyTrayIcon"), ctx_(ctx) {}

void frmDummyTrayIcon::Load() {
  if (loaded_) return;
  loaded_ = true;
  Form_Load();
}

void frmDummyTrayIcon::Form_Load() {
  g_mainFormLoaded = false;  // mouse actions wait for the main window's load
  CreateTrayIcon(1, 1400);
  CallHook(ctx_.hooks.loadMainWindow, "loadMainWindow");
  if (Translate) {
    Translate(*this);
  } else {
    TranslateForm(*this);
  }
}

void frmDummyTrayIcon::Unload() {
  if (!loaded_) return;
  if (present_) RemoveFromTray();
  loaded_ = false;
}

std::string frmDummyTrayIcon::TipFor(int textId) const {
  std::string text = LoadString ? LoadString(textId) : LanguageString(textId);
  return CutToCharacters(text, kTrayTipMax);
}

void frmDummyTrayIcon::CreateTrayIcon(int icon, int textId) {
  icon_ = icon;
  tip_ = TipFor(textId);
  present_ = true;
  // Without a tray host the call fails; the program runs on without icon.
  if (ctx_.tray) ctx_.tray->Add(icon_, tip_);
}

void frmDummyTrayIcon::UpdateTrayIcon(int icon, int textId) {
  icon_ = icon;
  tip_ = TipFor(textId);
  if (ctx_.tray) ctx_.tray->Modify(icon_, tip_);
}

void frmDummyTrayIcon::RemoveFromTray() {
  present_ = false;
  if (ctx_.tray) ctx_.tray->Remove();
}

}  // namespace mg
