#pragma once
// The main window's groups an exchange works with, without the window: a
// status bar of three panels, the port list holding COM1 (selected) and the
// firmware version box; for a test that builds a layer's context by hand.

#include "platform/pump.h"
#include "platform/serial.h"
#include "protocol/firmware_info_controls.h"
#include "protocol/link_context.h"
#include "protocol/port_controls.h"
#include "protocol/status_controls.h"

namespace mg::test {

struct LinkGroups {
  LinkGroups() {
    statusBar.stbStatusBar.SetPanelCount(3);
    ports.cmbCOMPorts.AddItem("COM1");
    (void)ports.cmbCOMPorts.SetListIndex(0);
  }

  // Points ctx at pump, link, status and these groups.
  void WireInto(LinkContext& ctx, Pump& pump, SerialLink& link, StatusReporter& status) {
    ctx.pump = &pump;
    ctx.serial = &link;
    ctx.status = &status;
    ctx.statusBar = &statusBar;
    ctx.ports = &ports;
    ctx.firmwareInfo = &info;
    ctx.link.versionSource = &info.txtFirmware_Version;
  }

  StatusBarControls statusBar;
  PortControls ports;
  FirmwareInfoControls info;
};

}  // namespace mg::test
