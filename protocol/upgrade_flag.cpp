#include "protocol/upgrade_flag.h"

namespace mg {

bool g_upgradeInProgress = false;

}  // namespace mg
