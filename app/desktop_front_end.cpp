#include "app/desktop_front_end.h"

#include <QGuiApplication>
#include <QRect>
#include <QScreen>
#include <QWidget>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "monitoring/message_windows.h"
#include "platform/qt/icons_pictures.h"
#include "platform/qt/main_window_view.h"
#include "platform/qt/message_window_view.h"
#include "shell/main_window_load.h"
#include "support/language.h"
#include "support/language_ids.h"

namespace mg {

// Without a display Qt's default platform cannot start; the offscreen one
// runs everything except showing it (message boxes then go to standard
// output). With a display that cannot be reached, Qt would abort; so the
// platform Qt would pick is named with offscreen as the fallback after it
// (Qt tries a ';'-separated list in order). An explicit QT_QPA_PLATFORM is
// the user's choice and stays.
void ChooseQtPlatform() {
  if (std::getenv("QT_QPA_PLATFORM")) return;
  const char* x11 = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  const char* session = std::getenv("XDG_SESSION_TYPE");
  const bool hasX11 = x11 && *x11;
  const bool hasWayland = wayland && *wayland;
  const char* platforms = "offscreen";
  if (hasWayland && (!hasX11 || (session && std::string_view(session) == "wayland"))) {
    platforms = "wayland;xcb;offscreen";
  } else if (hasX11) {
    platforms = "xcb;offscreen";
  }
  setenv("QT_QPA_PLATFORM", platforms, 1);
}

DesktopFrontEnd::DesktopFrontEnd(bool verbose)
    : verbose_(verbose),
      tray_(TrayIconPicture),
      tracingTray_(tray_),
      fileDialogs_(
          [this](Form* form) -> QWidget* {
            return form != nullptr && form == mainModel_ ? mainView_.get() : nullptr;
          },
          [] { return LanguageString(kTextFileNameUnusable); }) {}

DesktopFrontEnd::~DesktopFrontEnd() = default;

LinuxFrontEnd DesktopFrontEnd::Describe(std::function<void(int exitCode)> endProcess) {
  LinuxFrontEnd front;
  front.pump = &pump;
  front.dialogs = &dialogs_;
  front.fileDialogs = &fileDialogs_;
  front.tray = verbose_ ? static_cast<Tray*>(&tracingTray_) : &tray_;
  front.endProcess = std::move(endProcess);
  // A box on screen leaves no trace in a log: the store's report is also
  // written to standard error.
  front.storeReportToStderr = true;
  if (notifications_.Available()) front.notifications = &notifications_;
  front.showMessageWindow = [](Form& window) { ShowMessageWindowView(static_cast<frmMsg&>(window)); };
  // Centres the main window on the screen it will appear on (a window
  // manager may still place it otherwise).
  front.centerForm = [this](Form& form) {
    if (&form != mainModel_ || !mainView_) return;
    QScreen* screen = mainView_->screen() ? mainView_->screen() : QGuiApplication::primaryScreen();
    if (!screen) return;
    mainView_->adjustSize();
    QRect frame = mainView_->frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    mainView_->move(frame.topLeft());
  };
  return front;
}

void DesktopFrontEnd::BindMainWindowView(Session& session) {
  session.SetMainWindowView(
      [this](frmMain& model) {
        mainModel_ = &model;
        mainView_ = CreateMainWindowView(model);
        // MAINSGUARD_VERBOSE=1: every change of the status bar on standard output.
        if (verbose_) {
          TraceStatusBar(model, [](const std::string& line) {
            std::printf("mainsguard: %s\n", line.c_str());
            std::fflush(stdout);
          });
        }
      },
      [this](frmMain&) { mainView_.reset(); });
}

}  // namespace mg
