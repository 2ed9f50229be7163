#include "shell/tray_window.h"

#include <cstdio>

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

void SetTrayWindow(AppContext& ctx, frmDummyTrayIcon* window) {
  ctx.trayWindow = window;
  ctx.monitorTray = window;
}

frmDummyTrayIcon::frmDummyTrayIcon(AppContext& ctx) : Form("frmDummyTrayIcon"), ctx_(ctx) {
  mnuTrayMenu.SetVisible(false);  // the pop-up's parent, never in a menu bar
  mnuConfiguration.SetCaption("@400");
  mnuImport.SetCaption("@401");
  mnuExport.SetCaption("@402");
  mnuSecConfig.SetCaption("@404");
  mnuExit.SetCaption("@403");
  Register(mnuTrayMenu);
  for (MenuItem* item : MenuItems()) {
    if (item->Caption().empty()) item->SetCaption("-");
    item->SetContainer(&mnuTrayMenu);
    Register(*item);
  }
}

std::vector<MenuItem*> frmDummyTrayIcon::MenuItems() {
  return {&mnuConfiguration, &mnuSep1, &mnuImport, &mnuExport, &mnuSep2,
          &mnuSecConfig,     &mnuSep3, &mnuExit};
}

bool frmDummyTrayIcon::MenuMayOpen() const {
  return ctx_.shell.mainFormLoaded && ctx_.main != nullptr && ctx_.main->Enabled() && !mActionRunning &&
         !ctx_.ending;
}

void frmDummyTrayIcon::Form_MouseMove(int action) {
  if (!MenuMayOpen()) return;
  // A right click opens the menu; the tray itself shows it (it asks
  // MenuMayOpen first), so only the double click is handled here.
  if (action == kTrayLeftDoubleClick && !ctx_.main->Visible()) mnuConfiguration.Click();
}

void frmDummyTrayIcon::Load() {
  if (loaded_) return;
  loaded_ = true;
  Form_Load();
}

void frmDummyTrayIcon::Form_Load() {
  ctx_.shell.mainFormLoaded = false;  // mouse actions wait for the main window's load
  CreateTrayIcon(1, 1400);
  CallHook(ctx_.hooks.loadMainWindow, "loadMainWindow");
  if (Translate) {
    Translate(*this);
  } else {
    TranslateForm(ctx_.texts, *this);
  }
}

void frmDummyTrayIcon::Unload() {
  if (!loaded_) return;
  if (present_) RemoveFromTray();
  loaded_ = false;
}

std::string frmDummyTrayIcon::TipFor(int textId) const {
  std::string text = LoadString ? LoadString(textId) : LanguageString(ctx_.texts, textId);
  return CutToCharacters(text, kTrayTipMax);
}

bool frmDummyTrayIcon::Covered() const {
  // The boot loader's picture says the UPS cannot report its lines at all.
  constexpr int kBootLoaderIcon = 4;
  return outageIcon_ != 0 && icon_ != kBootLoaderIcon;
}

void frmDummyTrayIcon::CreateTrayIcon(int icon, int textId) {
  icon_ = icon;
  tip_ = TipFor(textId);
  present_ = true;
  // Without a tray host the call fails; the program runs on without icon
  // and says so once.
  if (ctx_.tray && !ctx_.tray->Add(IconIndex(), TipText()) && !saidNoTray_) {
    saidNoTray_ = true;
    std::fprintf(stderr,
                 "mainsguard: no system tray is available; running on without the tray icon\n");
  }
}

void frmDummyTrayIcon::UpdateTrayIcon(int icon, int textId) {
  icon_ = icon;
  tip_ = TipFor(textId);
  if (ctx_.tray) ctx_.tray->Modify(IconIndex(), TipText());
}

void frmDummyTrayIcon::ShowOutage(int icon, const std::string& tip) {
  const std::string cut = icon == 0 ? std::string() : CutToCharacters(tip, kTrayTipMax);
  if (icon == outageIcon_ && cut == outageTip_) return;
  const int shownIcon = IconIndex();
  const std::string shownTip = TipText();
  outageIcon_ = icon;
  outageTip_ = cut;
  if (IconIndex() == shownIcon && TipText() == shownTip) return;
  if (present_ && ctx_.tray) ctx_.tray->Modify(IconIndex(), TipText());
}

void frmDummyTrayIcon::RemoveFromTray() {
  present_ = false;
  if (ctx_.tray) ctx_.tray->Remove();
}

}  // namespace mg
