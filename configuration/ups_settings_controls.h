#pragma once
// The UPS settings tab: the times of the three power-fail phases, the
// power-fail level and the battery (type and charging current). These are
// the values read from and written to the UPS; the main window holds them.
//
// Threading: UI thread only.

#include <array>

#include "platform/controls.h"

namespace mg {

struct UpsSettingsControls {
  Frame fraSettings{"fraSettings"};
  Frame Settings_UPS_Frame{"Settings_UPS_Frame"};
  PictureBox picSettings{"picSettings"};
  CheckBox chkTWL{"chkTWL"};
  TextBox txtTWLMin{"txtTWLMin"};
  UpDown UpDoTWLMin{"UpDoTWLMin", &txtTWLMin};
  Label twl_LabelMin{"twl_LabelMin"};
  TextBox txtTWLSec{"txtTWLSec"};
  UpDown UpDoTWLSec{"UpDoTWLSec", &txtTWLSec};
  Label twl_LabelSec{"twl_LabelSec"};
  CheckBox chkSDT{"chkSDT"};
  TextBox txtSDTMin{"txtSDTMin"};
  UpDown UpDoSDTMin{"UpDoSDTMin", &txtSDTMin};
  Label sdt_LabelMin{"sdt_LabelMin"};
  TextBox txtSDTSec{"txtSDTSec"};
  UpDown UpDoSDTSec{"UpDoSDTSec", &txtSDTSec};
  Label sdt_LabelSec{"sdt_LabelSec"};
  CheckBox chkPOT{"chkPOT"};
  TextBox txtPOTMin{"txtPOTMin"};
  UpDown UpDoPOTMin{"UpDoPOTMin", &txtPOTMin};
  Label pot_LabelMin{"pot_LabelMin"};
  TextBox txtPOTSec{"txtPOTSec"};
  UpDown UpDoPOTSec{"UpDoPOTSec", &txtPOTSec};
  Label pot_LabelSec{"pot_LabelSec"};
  Frame fraPowerFailLevel{"fraPowerFailLevel"};
  Label Label9{"Label9"};
  std::array<OptionButton, 2> optPowerFailLevel{OptionButton{"optPowerFailLevel(0)"},
                                                OptionButton{"optPowerFailLevel(1)"}};
  OptionGroup powerFailLevelGroup;
  Frame Settings_Battery_Frame{"Settings_Battery_Frame"};
  PictureBox picBattery{"picBattery"};
  Label labBatteryType{"labBatteryType"};
  ComboBox cmbAccuType{"cmbAccuType"};
  Label Label12{"Label12"};
  TextBox txtLCS{"txtLCS"};
  UpDown UpDoLCS{"UpDoLCS", &txtLCS};
  Label Label4{"Label4"};
};

}  // namespace mg
