#pragma once
// What the monitoring works with on the main window: the two line LEDs, the
// five timers (battery poll, LED refresh, the two notification countdowns
// and the critical alarm), the battery reset button, the slots of the
// message windows it opens, and the service tab that configures tray
// monitoring, the notifications, the critical alarm and the shutdown
// action, with the state of the lines. The main window holds them.
//
// Threading: UI thread only.

#include <initializer_list>
#include <memory>
#include <vector>

#include "platform/controls.h"

namespace mg {

struct MonitoringControls {
  // The service tab.
  Frame fraService{"fraService"};
  Frame Frame1{"Frame1"};
  CheckBox chkUPSinstall{"chkUPSinstall"};
  CheckBox chkEnableNotifications{"chkEnableNotifications"};
  Label Label3{"Label3"};
  TextBox txtFirstFalueTime{"txtFirstFalueTime"};
  UpDown UpDownFirstFalueTime{"UpDownFirstFalueTime", &txtFirstFalueTime};
  Label Label2{"Label2"};
  TextBox txtSubsequentFailureTime{"txtSubsequentFailureTime"};
  UpDown UpDownSubsequentFailureTime{"UpDownSubsequentFailureTime", &txtSubsequentFailureTime};
  Frame Frame2{"Frame2"};
  CheckBox chkEnableCriticalAlarmTime{"chkEnableCriticalAlarmTime"};
  Label Label10{"Label10"};
  TextBox txtCriticalAlarmTime{"txtCriticalAlarmTime"};
  UpDown UpDownCriticalAlarmTime{"UpDownCriticalAlarmTime", &txtCriticalAlarmTime};
  Label Label8{"Label8"};
  CheckBox chkShutDownAction{"chkShutDownAction"};
  TextBox txtExecuteProgramm{"txtExecuteProgramm"};
  CommandButton cmdSearchProgramm{"cmdSearchProgramm"};
  Label Label7{"Label7"};
  ComboBox cboShutDownOption{"cboShutDownOption"};
  CheckBox chkIgnoreMissingUPS{"chkIgnoreMissingUPS"};
  // What the lines and the alarm are doing now, and the last shutdown
  // (filled by ShowOutage and ShowLastShutdown).
  Frame fraStatus{"fraStatus"};
  Label lblMainsStatus{"lblMainsStatus"};
  Label lblUpsStatus{"lblUpsStatus"};
  Label lblLastShutdown{"lblLastShutdown"};

  // CTS and CD, outside the tabs.
  Shape shpCTS{"shpCTS"};
  Shape shpDCD{"shpDCD"};

  // Outside the tabs; appears only while the UPS asks for a battery reset.
  CommandButton cmdResetBatteryStatus{"cmdResetBatteryStatus"};

  // Message windows ever opened while this window lives; starts with two
  // empty slots (0 and 1).
  std::vector<std::shared_ptr<Form>> mMessageWindows = std::vector<std::shared_ptr<Form>>(2);

  Timer timGetBatteryChargeRequest{"timGetBatteryChargeRequest"};
  Timer timShowLedStatus{"timShowLedStatus"};
  Timer timFirstNotification{"timFirstNotification"};
  Timer timSubsequentNotification{"timSubsequentNotification"};
  Timer timCriticalAlarm{"timCriticalAlarm"};

  // Runs the five timers on pump (nullptr stops them all).
  void BindTimers(Pump* pump) {
    for (Timer* t : {&timGetBatteryChargeRequest, &timShowLedStatus, &timFirstNotification,
                     &timSubsequentNotification, &timCriticalAlarm}) {
      t->Bind(pump);
    }
  }
};

}  // namespace mg
