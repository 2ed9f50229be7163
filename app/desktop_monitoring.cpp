#include "app/desktop_monitoring.h"

#include "monitoring/attach_monitoring.h"
#include "monitoring/message_windows.h"
#include "platform/linux/shutdown_linux.h"
#include "platform/qt/message_window_view.h"
#include "settings/settings_records.h"
#include "shell/app_context.h"

namespace mg {

DesktopMonitoring::DesktopMonitoring(AppContext& ctx, const std::string& machineRoot)
    : shutdown_(MakeShutdownBackend(machineRoot)) {
  ctx.shutdown = shutdown_.get();
  ctx.processes = &processes_;
  if (notifications_.Available()) ctx.notifications = &notifications_;
  ctx.hooks.showMessageWindow = [](Form& window) {
    ShowMessageWindowView(static_cast<frmMsg&>(window));
  };
  if (!ctx.hooks.serviceWasRunning) {
    // Until the context carries it from the service hand-over itself.
    ctx.hooks.serviceWasRunning = [] {
      const auto& f = SettingsHooks().serviceWasRunning;
      return f && f();
    };
  }
  AttachMonitoring(ctx);
}

}  // namespace mg
